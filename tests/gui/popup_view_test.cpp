// The picker's window rendered offscreen in each of its states. Every picture is saved (into
// $WRENFOLD_PICTURES or the working folder's popup-pictures/) to be looked at, and checked for
// the faults a picture shows: text running out of its box, a secret shown in clear, a see-through
// corner painted over, a list that lost its rows.

#include "core/base/notification_center.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "core/snippets/snippet_store.h"
#include "gui/popup_bridge.h"
#include "gui/popup_window.h"
#include "gui/store_parts.h"
#include "platform/linux/qt_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

constexpr const char* kSecret = "AKIAIOSFODNN7EXAMPLE";

Bytes pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// A small landscape: sky, sun and hills, so a thumbnail visibly shows a picture.
QImage landscape()
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(90, 160, 235));
    sky.setColorAt(1, QColor(200, 230, 250));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 200, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(360, 90), 40, 40);
    p.setBrush(QColor(70, 150, 80));
    p.drawEllipse(QPointF(120, 380), 260, 140);
    p.setBrush(QColor(50, 120, 65));
    p.drawEllipse(QPointF(400, 400), 240, 150);
    return image;
}

struct TextItem {
    QString text;
    QRectF box; // in window coordinates
    bool overflows = false; // one line wider than its item, neither cut nor wrapped
};

// Every visible text of the window, with where it is drawn; texts that a clipping item (a
// scrolled list, a preview) hides entirely are left out.
void collectTexts(
    QQuickItem* item, std::vector<TextItem>& out, QRectF clip = QRectF(0, 0, 580, 380))
{
    if (!item->isVisible() || item->opacity() == 0)
        return;
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip())
        clip = clip.intersected(scene);
    const bool isText = item->inherits("QQuickText");
    if (isText || item->inherits("QQuickTextInput")) {
        TextItem t;
        t.text = item->property("text").toString();
        const double w = item->width();
        const double h = item->height();
        t.box = item->mapRectToScene(QRectF(0, 0, w, h));
        if (isText && item->property("elide").toInt() == 0
            && item->property("wrapMode").toInt() == 0
            && item->property("fontSizeMode").toInt() == 0)
            t.overflows = item->implicitWidth() > w + 1;
        if (!t.text.isEmpty() && clip.intersects(t.box))
            out.push_back(t);
    }
    for (QQuickItem* child : item->childItems())
        collectTexts(child, out, clip);
}

bool loading(QQuickItem* item)
{
    if (item->inherits("QQuickImage") && item->property("status").toInt() == 2)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), loading);
}

class PopupViewTest : public ::testing::Test, protected StoreParts {
protected:
    PopupViewTest()
    {
        m_savedLookup = L10n::lookup;
        L10n::setDefaults(&defaults);
        defaults.setValue(settings_key::appLanguage, std::string("en"));
        queue.setNow(std::chrono::system_clock::now());
        window.setRounded(true);
    }
    ~PopupViewTest() override
    {
        L10n::setDefaults(nullptr);
        L10n::lookup = m_savedLookup;
        QGuiApplication::setPalette(QPalette());
    }

    void fillEveryKind()
    {
        const auto add = [this](ClipContent content, const char* source) {
            store.add(
                std::move(content), source ? std::optional<std::string>(source) : std::nullopt);
        };
        for (int i = 0; i < 3; ++i)
            add(ClipContent::text("git commit -m \"Picker: step " + std::to_string(i) + "\""),
                "Terminal");
        add(ClipContent::pdf(Bytes(48'213, 'x')), "Document Viewer");
        add(ClipContent::files({ "/home/ann/Documents/Quarterly report 2026.pdf",
                "/home/ann/Pictures/holiday.jpg", "/home/ann/Projects/wrenfold/" }),
            "Files");
        add(ClipContent::image(pngOf(landscape())), "Image Viewer");
        store.setRecognized("Mountain lake at sunrise",
            store.items().front().content.as<ClipContent::Image>()->png);
        add(ClipContent::text(kSecret), "Terminal");
        add(ClipContent::url("https://wrenfold.app/docs/picker"), "Firefox");
        add(ClipContent::text("#3478F6"), "Text Editor");
        add(ClipContent::rich(Bytes { '{', '}' },
                "Quarterly numbers are in: revenue up 12 %, costs flat. Details in the shared "
                "sheet."),
            "Mail");
        add(ClipContent::text("Meeting notes — ship the picker on Friday.\nOpen questions: "
                              "German texts, dark theme, multi-screen placement.\n\nOwner: Ann"),
            "Text Editor");
        store.togglePin(store.items()[3].id); // the web address
    }

    // Renders the window as it stands and checks it; returns the texts it shows.
    std::vector<TextItem> shoot(const std::string& name)
    {
        bridge.flush();
        // Pictures load on other threads: wait until none is loading.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loading(window.rootObject()); }, 2000))
            << name << ": a picture never loaded";
        QTest::qWait(20);
        const QImage image = window.grabWindow();
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(580, 380)) << name;
        const QString folder = qEnvironmentVariableIsSet("WRENFOLD_PICTURES")
            ? qEnvironmentVariable("WRENFOLD_PICTURES")
            : QDir::current().filePath(QStringLiteral("popup-pictures"));
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));

        // Rounded: the frame leaves its corners unpainted (a grab shows them in the grab's
        // own background), and the middle is painted.
        const double dpr = image.devicePixelRatio();
        const QRgb background = image.pixel(int(290 * dpr), int(5 * dpr));
        EXPECT_NE(image.pixel(0, 0), background) << name;
        EXPECT_NE(image.pixel(image.width() - 1, image.height() - 1), background) << name;
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << name;

        EXPECT_FALSE(hintCut()) << name << ": the hint bar cuts its text";
        std::vector<TextItem> texts;
        collectTexts(window.rootObject(), texts);
        const QRectF bounds(0, 0, 580, 380);
        for (const auto& t : texts) {
            EXPECT_FALSE(t.text.contains(QLatin1String(kSecret))) << name << ": secret in clear";
            EXPECT_FALSE(t.overflows)
                << name << ": text wider than its box: " << t.text.toStdString();
            EXPECT_TRUE(bounds.contains(t.box.topLeft()) && t.box.right() <= 581)
                << name << ": text outside the window: " << t.text.toStdString() << " at "
                << t.box.x() << "," << t.box.y() << " " << t.box.width() << "x" << t.box.height();
        }
        return texts;
    }

    // Selects the first row whose entry holds `content`.
    void select(const ClipContent& content)
    {
        for (std::size_t row = 0; row < model.filteredCount(); ++row) {
            if (model.filteredItem(int(row))->content.value.index() == content.value.index()
                && model.filteredItem(int(row))->content == content) {
                model.setSelected(int(row));
                return;
            }
        }
        ADD_FAILURE() << "no such row";
    }
    template <class Kind> void selectKind()
    {
        for (std::size_t row = 0; row < model.filteredCount(); ++row) {
            if (model.filteredItem(int(row))->content.is<Kind>()) {
                model.setSelected(int(row));
                return;
            }
        }
        ADD_FAILURE() << "no such row";
    }

    // Whether the hint bar had to cut its text.
    bool hintCut()
    {
        bridge.flush();
        QCoreApplication::processEvents();
        auto* hint = window.rootObject()->findChild<QQuickItem*>(QStringLiteral("hint"));
        return !hint || hint->property("truncated").toBool();
    }

    static bool shows(const std::vector<TextItem>& texts, const QString& text)
    {
        return std::any_of(
            texts.begin(), texts.end(), [&](const TextItem& t) { return t.text.contains(text); });
    }

    PopupModel model { store, snippets, pasteboard, queue };
    PopupBridge bridge { model, settings };
    PopupWindow window { bridge };
    PopupController controller { { model, store, snippets, pasteboard, settings, queue, queue,
        window, [] {}, [] { return std::string("Etc/UTC"); } } };

private:
    L10n::LookupFunction m_savedLookup;
};

TEST_F(PopupViewTest, EveryStateRendersInsideItsBoxAndNeverShowsASecret)
{
    fillEveryKind();
    bridge.onHelp = [] {};
    controller.show();

    auto texts = shoot("history");
    EXPECT_TRUE(shows(texts, QStringLiteral("Copied from Firefox"))) << "the pinned address";

    selectKind<ClipContent::Text>();
    texts = shoot("text");
    EXPECT_TRUE(shows(texts, QStringLiteral("Open questions"))) << "the preview shows the text";
    EXPECT_TRUE(shows(texts, QStringLiteral("Copied from Text Editor")));

    // The secret selected: only its mask.
    select(ClipContent::text(kSecret));
    texts = shoot("secret");
    EXPECT_TRUE(shows(texts, QString::fromStdString(L10n::lookup("popup.sensitive"))));

    selectKind<ClipContent::Image>();
    texts = shoot("image");
    EXPECT_TRUE(shows(texts, QStringLiteral("Mountain lake at sunrise")));
    selectKind<ClipContent::Files>();
    texts = shoot("files");
    EXPECT_TRUE(shows(texts, QStringLiteral("/home/ann/Pictures/holiday.jpg")));
    selectKind<ClipContent::Pdf>();
    texts = shoot("pdf");
    EXPECT_TRUE(shows(texts, QStringLiteral("PDF")));
    select(ClipContent::text("#3478F6"));
    shoot("colour");

    model.setQuery("@term commit");
    texts = shoot("search-source");
    EXPECT_EQ(static_cast<QAbstractItemModel*>(bridge.rows())->rowCount(), 3);

    model.setQuery("");
    window.setKeyHandler({});
    controller.handleKey(popup_key::tab, 0, "");
    controller.handleKey(popup_key::tab, 0, "");
    model.setSelected(4);
    controller.handleKey(popup_key::tab, 0, "");
    texts = shoot("marks");
    EXPECT_TRUE(shows(texts, QStringLiteral("3 marked")));

    model.setMarkedIDs({});
    model.setSelected(0);
    controller.handleKey(popup_key::returnKey, keyOption, "");
    ASSERT_EQ(model.mode(), PopupModel::Mode::transform);
    controller.handleKey(popup_key::down, 0, "");
    texts = shoot("transform");
    EXPECT_TRUE(shows(texts, QString::fromStdString(L10n::lookup("popup.transform.title"))));
    controller.handleKey(popup_key::escape, 0, "");

    Snippet snippet = snippets.add();
    snippet.title = "Signature";
    snippet.text = "Best regards,\nAnn — {{date}}";
    snippet.folder = "Mail";
    snippets.update(snippet);
    Snippet other = snippets.add();
    other.title = "Address";
    other.text = "221B Baker Street";
    snippets.update(other);
    model.setQuery("/");
    texts = shoot("snippets");
    EXPECT_TRUE(shows(texts, QStringLiteral("Best regards,")));

    model.setQuery("/zzz");
    texts = shoot("snippets-nomatch");
    EXPECT_TRUE(shows(texts, QString::fromStdString(L10n::lookup("popup.snippet.noMatch"))));
    model.setQuery("no such entry");
    texts = shoot("nomatch");
    EXPECT_TRUE(shows(texts, QString::fromStdString(L10n::lookup("popup.noMatch"))));
    controller.hide();
}

TEST_F(PopupViewTest, EmptyHistoryDarkAndGerman)
{
    controller.show();
    auto texts = shoot("empty");
    EXPECT_TRUE(shows(texts, QString::fromStdString(L10n::lookup("popup.empty"))));
    controller.hide();

    fillEveryKind();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    QGuiApplication::setPalette(dark);
    bridge.updateAppearance();
    controller.show();
    shoot("history-dark");
    select(ClipContent::text(kSecret));
    shoot("secret-dark");
    controller.hide();

    QGuiApplication::setPalette(QPalette());
    bridge.updateAppearance();
    defaults.setValue(settings_key::appLanguage, std::string("de"));
    defaults.setValue(settings_key::autoDeleteSensitive, true);
    store.sweepExpired();
    controller.show();
    texts = shoot("history-de");
    select(ClipContent::text(kSecret));
    texts = shoot("secret-de");
    EXPECT_TRUE(shows(texts, QString::fromStdString(L10n::lookup("popup.sensitive.auto"))));
    model.setSelected(0);
    controller.handleKey(popup_key::tab, 0, "");
    shoot("marks-de");
    model.setQuery("/");
    shoot("snippets-empty-de");
    controller.hide();
}

TEST_F(PopupViewTest, TheHintBarFitsInEveryLanguage)
{
    store.add(ClipContent::text("hello world"), std::nullopt);
    for (const std::string& language : L10n::languages()) {
        defaults.setValue(settings_key::appLanguage, language);
        controller.show();
        EXPECT_FALSE(hintCut()) << language << " history";
        controller.handleKey(popup_key::tab, 0, "");
        EXPECT_FALSE(hintCut()) << language << " marked";
        controller.handleKey(popup_key::returnKey, keyOption, "");
        EXPECT_FALSE(hintCut()) << language << " transforms";
        controller.handleKey(popup_key::escape, 0, "");
        model.setQuery("/");
        EXPECT_FALSE(hintCut()) << language << " snippets";
        controller.hide();
    }
}

} // namespace
} // namespace wf::test
