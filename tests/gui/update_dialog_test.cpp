// The updater's window, offscreen: what each state shows, when it opens by itself, and pictures
// in light, dark and German for a look by eye (WRENFOLD_TEST_PICTURES=DIR).
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/install/updater.h"
#include "gui/update_dialog.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

namespace wf {
namespace {

// Holds each request until the test answers it, so a test can look at the window while a check is
// still running.
class ScriptedFetcher : public FeedFetching {
public:
    // Completions of unanswered requests, oldest first. answer() and fail() take the front one, so
    // a request must be pending when they are called.
    std::vector<Completion> pending;
    void fetch(const std::string&, Completion completion) override
    {
        pending.push_back(std::move(completion));
    }
    void answer(const std::string& body)
    {
        // The completion is moved out and its slot erased before it runs, so that a new fetch
        // started from inside it finds the list in order.
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        // The signature wants an error kind even with a body; here the body carries the result.
        completion(body, UpdateCheckError::Kind::network);
    }
    void fail(UpdateCheckError::Kind kind, const std::string& detail)
    {
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(Error { detail }, kind);
    }
};

// Newer than the running 1.9.0 only if the parts compare as numbers: 10 is above 9, while as plain
// text "1.10.0" sorts before "1.9.0". In the raw string \n stays two characters, which the JSON
// parser turns into a line break.
const std::string kNewer = R"({"version":"1.10.0","releaseDate":"2026-11-02",)"
                           R"("notes":"<b>Faster</b> start.\nThe picker remembers its size.",)"
                           R"("downloadPage":"https://wrenfold.app/download"})";

class UpdateDialogTest : public testing::Test {
protected:
    // The language is then looked up in this fixture's defaults and not in a user's settings.
    void SetUp() override { L10n::setDefaults(&defaults); }
    void TearDown() override
    {
        // The defaults die with the fixture, so the global pointer to them is cleared first.
        L10n::setDefaults(nullptr);
        // Undoes the dark palette of the picture test, which would otherwise carry over into later
        // tests.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    // Finds the title by its place, the second label among the dialog's children; a label created
    // ahead of it would shift the index.
    QString title() const { return dialog->findChildren<QLabel*>().at(1)->text(); }
    QStringList visibleButtons() const
    {
        QStringList texts;
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            // isVisibleTo() asks whether the button would show if the dialog did, so the result
            // does not depend on the dialog being open.
            if (button->isVisibleTo(dialog.get()))
                texts << button->text();
        }
        return texts;
    }
    QPlainTextEdit* notes() const { return dialog->findChild<QPlainTextEdit*>(); }
    void save(const QString& name) const
    {
        // Without the variable nothing is drawn, and the tests run the same checks either way.
        if (const QByteArray dir = qgetenv("WRENFOLD_TEST_PICTURES"); !dir.isEmpty())
            dialog->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
    // On a second call the new dialog is built before the old one is destroyed, so for a moment
    // both are attached to the same updater.
    void make(bool packaged) { dialog = std::make_unique<UpdateDialog>(updater, packaged); }

    MemoryDefaults defaults;
    ManualMainQueue queue;
    ScriptedFetcher fetcher;
    // The manual queue serves as both queue and clock. "1.9.0" is the running version the feeds
    // are compared with.
    Updater updater { defaults, queue, queue, fetcher, "1.9.0" };
    // Declared after the updater, so it is destroyed first and does not outlive what it shows.
    std::unique_ptr<UpdateDialog> dialog;
};

TEST_F(UpdateDialogTest, ACheckTheUserAskedForShowsProgressThenTheNewVersion)
{
    make(false);
    EXPECT_FALSE(dialog->isVisible());
    // The window opens at once, while the request is still pending; only answer() below ends the
    // check.
    updater.checkForUpdates();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(title(), QString::fromStdString(L10n::lookup("update.checking")));
    save("update-checking.png");

    fetcher.answer(kNewer);
    EXPECT_TRUE(title().contains(QStringLiteral("1.10.0")));
    EXPECT_EQ(dialog->downloadPage(), QStringLiteral("https://wrenfold.app/download"));
    // Notes from the network are shown as text, never as markup.
    ASSERT_TRUE(notes()->isVisibleTo(dialog.get()));
    // The tags come out literally, and the escaped line break has become a real one.
    EXPECT_EQ(notes()->toPlainText(),
        QStringLiteral("<b>Faster</b> start.\nThe picker remembers its size."));
    EXPECT_TRUE(visibleButtons().contains(QString::fromStdString(L10n::lookup("update.download"))));
    save("update-available.png");
}

TEST_F(UpdateDialogTest, APackagedInstallIsToldToUseThePackageManager)
{
    make(true);
    updater.checkForUpdates();
    fetcher.answer(kNewer);
    // The feed names a download page, yet a packaged install offers neither the address nor the
    // button.
    EXPECT_TRUE(dialog->downloadPage().isEmpty());
    EXPECT_FALSE(
        visibleButtons().contains(QString::fromStdString(L10n::lookup("update.download"))));
    // The label is searched by its text, so its place in the layout does not matter. It must also
    // be visible, as a hidden one would prove nothing.
    bool noteShown = false;
    for (auto* label : dialog->findChildren<QLabel*>())
        noteShown |= label->isVisibleTo(dialog.get())
            && label->text() == QString::fromStdString(L10n::lookup("update.packaged"));
    EXPECT_TRUE(noteShown);
    save("update-packaged.png");
}

TEST_F(UpdateDialogTest, UpToDateAndErrors)
{
    make(false);
    updater.checkForUpdates();
    // The same version as the running one, so this counts as up to date even though a download
    // page is given.
    fetcher.answer(R"({"version":"1.9.0","downloadPage":"https://wrenfold.app/download"})");
    EXPECT_EQ(title(), QString::fromStdString(L10n::lookup("update.upToDate.title")));
    save("update-current.png");

    updater.checkForUpdates();
    fetcher.fail(UpdateCheckError::Kind::httpStatus, "404 Not Found");
    EXPECT_EQ(title(), QString::fromStdString(L10n::lookup("update.failed.title")));
    EXPECT_TRUE(visibleButtons().contains(QString::fromStdString(L10n::lookup("update.retry"))));
    // The fetcher's detail must appear word for word in a label of its own, beside the translated
    // title.
    bool detailShown = false;
    for (auto* label : dialog->findChildren<QLabel*>())
        detailShown |= label->isVisibleTo(dialog.get()) && label->text() == "404 Not Found";
    EXPECT_TRUE(detailShown);
    save("update-failed.png");
    // "Try Again" checks again.
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QString::fromStdString(L10n::lookup("update.retry")))
            button->click();
    }
    // The two earlier requests were erased when they were answered, so the one left is the
    // retry's.
    EXPECT_EQ(fetcher.pending.size(), 1u);
    EXPECT_EQ(title(), QString::fromStdString(L10n::lookup("update.checking")));
}

TEST_F(UpdateDialogTest, AutomaticChecksOpenTheWindowOnlyForANewVersion)
{
    make(false);
    updater.start();
    // Advancing the manual queue by a whole interval makes a check due without waiting. The
    // request must be pending by the time answer() takes it.
    queue.advance(Updater::kInterval);
    fetcher.answer(R"({"version":"1.9.0","downloadPage":"https://wrenfold.app/download"})");
    EXPECT_FALSE(dialog->isVisible());
    queue.advance(Updater::kInterval);
    fetcher.fail(UpdateCheckError::Kind::network, "Host unreachable");
    // The same kind of failure after a check the user asked for is shown in the window.
    EXPECT_FALSE(dialog->isVisible()) << "an automatic check fails quietly (it is logged)";
    queue.advance(Updater::kInterval);
    fetcher.answer(kNewer);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(title().contains(QStringLiteral("1.10.0")));
}

TEST_F(UpdateDialogTest, PicturesInDarkAndGerman)
{
    if (qgetenv("WRENFOLD_TEST_PICTURES").isEmpty())
        GTEST_SKIP() << "set WRENFOLD_TEST_PICTURES=DIR to draw the windows for a look";
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    // Set before the dialog is made, so its widgets start out with the dark colours.
    QApplication::setPalette(dark);
    make(false);
    updater.checkForUpdates();
    fetcher.answer(kNewer);
    save("update-available-dark.png");

    // The dialog is made anew after the language changes, so all its texts are looked up in
    // German.
    defaults.setValue(settings_key::appLanguage, std::string("de"));
    make(false);
    updater.checkForUpdates();
    fetcher.answer(kNewer);
    save("update-available-de.png");
    updater.checkForUpdates();
    fetcher.fail(UpdateCheckError::Kind::timeout, "no answer in time");
    save("update-failed-de.png");
}

} // namespace
} // namespace wf
