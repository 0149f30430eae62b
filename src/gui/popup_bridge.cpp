/*
 * Turns the picker model's state into what a Qt Quick view can bind to: a list model for the rows,
 * plain properties for texts and preview, and URLs for pictures. Model changes reach PopupBridge
 * through one callback, which collects them as flags; one update then reloads or refreshes the
 * rows, recomputes texts and preview, and emits changed(). Pictures travel apart from the
 * properties: the bridge and the rows put PNG bytes into a shared, locked store under a key, and
 * the image provider fetches them when the view loads the URL. Symbol URLs carry their name and
 * colour, so they need no store.
 */
#include "gui/popup_bridge.h"

#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/history/clip_preview.h"
#include "core/history/color_code.h"
#include "core/popup/popup_model.h"
#include "gui/menu_symbols.h"
#include "platform/linux/desktop_theme.h"
#include "platform/linux/png_rows.h"

#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <span>

namespace wf {

namespace {

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString lookup(std::string_view key)
{
    return qs(L10n::lookup(key));
}

// Falls back to 50 when nothing is stored or the stored value is not an integer. A stored -5 gives
// 0, and 2000 gives 500.
std::int64_t previewChars(const Settings& settings)
{
    const auto stored = settings.defaults().value(settings_key::previewChars);
    if (stored) {
        if (const auto* n = std::get_if<std::int64_t>(&*stored))
            // A row shows one line: a huge setting must not make it lay out a whole text.
            return std::clamp<std::int64_t>(*n, 0, 500);
    }
    return 50;
}

QString symbolURL(std::string_view name, const QColor& color)
{
    return QStringLiteral("image://wfsymbol/") + qs(name) + QLatin1Char('/')
        + color.name(QColor::HexArgb).mid(1);
}

// The icon of a file entry: the theme's icon for the first file's type (by its name only: the
// file is not opened), or nothing when the theme has none.
QString fileIconURL(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return {};
    static QMimeDatabase mimes;
    const QString path = qs(paths.front());
    // A trailing slash marks a folder, which matching by extension could not tell from a file
    // without one.
    const QMimeType type = path.endsWith(QLatin1Char('/'))
        ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
        : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The exact type's icon is tried before the generic one. Asking the theme first keeps a URL
    // from naming an icon it lacks; with an empty result historyData falls back to the entry's own
    // symbol.
    for (const QString& name : { type.iconName(), type.genericIconName() }) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QStringLiteral("image://wfsymbol/mime/") + name;
    }
    return {};
}

// A sensitive entry gives no colour even if its text is a colour code, since a swatch would show
// what the text hides. The text is parsed last, after the cheap checks have passed.
std::optional<QColor> colorOf(const ClipItem& item, const Settings& settings)
{
    const auto* text = item.content.as<ClipContent::Text>();
    if (!text || item.sensitive || !settings.colorPreview())
        return std::nullopt;
    const auto color = ColorCode::parse(text->text);
    if (!color)
        return std::nullopt;
    return toQColor(*color);
}

// The picker's own symbols, on a 16 × 16 canvas like the tray menu's.
bool drawOwnSymbol(const QString& name, QPainter& p, const QColor& c)
{
    // Coordinates are in the 16 × 16 grid; the caller has already scaled the painter. An unknown
    // name returns false before anything is drawn, so the caller can use another source for the
    // symbol.
    const QPen pen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == QLatin1String("magnifyingglass")) {
        p.setPen(pen);
        p.drawEllipse(QRectF(2, 2, 9, 9));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        return true;
    }
    if (name == QLatin1String("pin.fill")) {
        QPainterPath head;
        head.moveTo(5, 2);
        head.lineTo(11, 2);
        head.lineTo(10, 7);
        head.lineTo(12.5, 9.5);
        head.lineTo(3.5, 9.5);
        head.lineTo(6, 7);
        head.closeSubpath();
        p.fillPath(head, c);
        p.setPen(pen);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 14.5));
        return true;
    }
    if (name == QLatin1String("wand.and.stars")) {
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 13.5), QPointF(10, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Four curves join the tips, each with the star's centre as its control point, which bends
        // the sides inwards. A star at (12, 4) with radius 3 has its tips at (12, 1), (15, 4),
        // (12, 7) and (9, 4).
        const auto star = [&p](QPointF at, double r) {
            QPainterPath s;
            s.moveTo(at.x(), at.y() - r);
            s.quadTo(at, QPointF(at.x() + r, at.y()));
            s.quadTo(at, QPointF(at.x(), at.y() + r));
            s.quadTo(at, QPointF(at.x() - r, at.y()));
            s.quadTo(at, QPointF(at.x(), at.y() - r));
            p.drawPath(s);
        };
        star({ 12, 4 }, 3);
        star({ 6, 3.5 }, 1.8);
        star({ 13, 10 }, 1.8);
        return true;
    }
    return false;
}

} // namespace

// --- Image bytes and providers ---

void PopupImageBytes::put(const QString& key, QByteArray png)
{
    QMutexLocker lock(&m_mutex);
    m_bytes.insert(key, std::move(png));
}

QByteArray PopupImageBytes::get(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    // The returned array shares its data with the stored one, so the lock is held only for the
    // lookup and the caller can decode after the key has been removed. An unknown key gives an
    // empty array.
    return m_bytes.value(key);
}

void PopupImageBytes::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_bytes.remove(key);
}

void PopupImageBytes::clear()
{
    QMutexLocker lock(&m_mutex);
    m_bytes.clear();
    m_bytes.squeeze();
}

int PopupImageBytes::size() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_bytes.size());
}

PopupImageProvider::PopupImageProvider(std::shared_ptr<PopupImageBytes> bytes)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_bytes(std::move(bytes))
{ }

QImage PopupImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // This local copy must outlive the buffer, the reader and the span below, which all point into
    // its bytes.
    QByteArray png = m_bytes->get(id);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    const QSize full = reader.size();
    // Decoding at the size shown: a large screenshot costs a fraction of its full decode. Read a
    // row at a time where that works: Qt's reader refuses images whose full size is beyond its
    // allocation limit even when asked for a small one.
    QImage image;
    // Reduces only when a whole target size was asked for and the picture exceeds it in at least
    // one direction. A picture that already fits is read as it is, so nothing is enlarged.
    if (full.isValid() && requestedSize.isValid() && requestedSize.width() > 0
        && requestedSize.height() > 0
        && (full.width() > requestedSize.width() || full.height() > requestedSize.height())) {
        // 4000 × 1000 asked for at 400 × 400 becomes 400 × 100. A strip of 4000 × 2 would come out
        // 400 × 0 in whole numbers, so each side is raised to at least 1.
        const QSize shown = full.scaled(requestedSize, Qt::KeepAspectRatio).expandedTo({ 1, 1 });
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size()));
        if (auto reduced = PngRows::reduced(bytes, shown.width(), shown.height()))
            image = std::move(*reduced);
        else
            reader.setScaledSize(shown);
    }
    // Reached with no image when the picture fits as it is or when the row reader gave no result;
    // in the second case the reader already has the scaled size set.
    if (image.isNull())
        image = reader.read();
    if (size)
        *size = image.size();
    return image;
}

PopupSymbolProvider::PopupSymbolProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{ }

QPixmap PopupSymbolProvider::requestPixmap(const QString& id, QSize* size, const QSize& requested)
{
    // The result is square: only the requested width counts, and 32 stands in when none is given.
    const int side = requested.isValid() && requested.width() > 0 ? requested.width() : 32;
    QPixmap pixmap;
    if (id.startsWith(QLatin1String("mime/"))) {
        // The five characters skipped are "mime/"; the rest is the theme's icon name.
        pixmap = QIcon::fromTheme(id.mid(5)).pixmap(side, side);
    } else {
        const QString name = id.section(QLatin1Char('/'), 0, 0);
        const QColor color(QLatin1Char('#') + id.section(QLatin1Char('/'), 1, 1));
        pixmap = QPixmap(side, side);
        // A new pixmap's pixels are undefined until filled, and the symbols cover only part of it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 16-unit grid to the pixmap: at side 32 the factor is 2, so grid point 8 lands
        // on pixel 16.
        p.scale(side / 16.0, side / 16.0);
        if (!drawOwnSymbol(name, p, color)) {
            // The painter must let go of the pixmap before another one is assigned to it.
            p.end();
            pixmap = MenuSymbols::fallback(name.toStdString(), color).pixmap(side, side);
        }
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}

// --- List model ---

PopupListModel::PopupListModel(PopupModel& model, const Settings& settings,
    std::shared_ptr<PopupImageBytes> images, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_settings(settings)
    , m_images(std::move(images))
{ }

PopupListModel::~PopupListModel() = default;

int PopupListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_count;
}

QHash<int, QByteArray> PopupListModel::roleNames() const
{
    // Delegates in the view bind to these names, so renaming one here breaks them there.
    return {
        { NumberRole, "number" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { IconRole, "icon" },
        { ThumbnailRole, "thumbnail" },
        { ThumbnailWidthRole, "thumbnailWidth" },
        { ThumbnailHeightRole, "thumbnailHeight" },
        { SwatchRole, "swatch" },
        { MarkRole, "mark" },
        { PinnedRole, "pinned" },
    };
}

void PopupListModel::reload()
{
    // Works out the kind and number of rows before touching the model's own state. Transform mode
    // is tested first, so its rows come from the options alone, whatever the empty state says.
    // Only snippets are copied; history entries and transforms are read from the picker model when
    // a row is asked for.
    Kind kind = Kind::history;
    int count = 0;
    std::vector<Snippet> snippets;
    if (m_model.mode() == PopupModel::Mode::transform) {
        kind = Kind::transforms;
        count = static_cast<int>(m_model.transformOptions().size());
    } else if (m_model.emptyState()) {
        kind = Kind::none;
    } else if (m_model.mode() == PopupModel::Mode::snippet) {
        kind = Kind::snippets;
        snippets = m_model.snippetResults();
        count = static_cast<int>(snippets.size());
    } else {
        count = static_cast<int>(m_model.filteredCount());
    }

    // Rows of another kind share nothing with the old ones, so the view is told to drop them all.
    // Kind and count change between the begin and end calls, as QAbstractItemModel requires.
    if (kind != m_kind) {
        beginResetModel();
        m_kind = kind;
        m_count = count;
        m_snippets = std::move(snippets);
        endResetModel();
        Q_EMIT reloaded();
        return;
    }
    // The same kind of rows: the rows on screen are updated in place instead of made anew,
    // which is what keeps typing within a frame.
    m_snippets = std::move(snippets);
    // Only the tail is added or removed, whatever really changed in between. From 10 rows to 7,
    // rows 7 to 9 are removed; from 4 to 6, rows 4 and 5 are inserted.
    const int before = m_count;
    if (count < before) {
        beginRemoveRows({}, count, before - 1);
        m_count = count;
        endRemoveRows();
    } else if (count > before) {
        beginInsertRows({}, before, count - 1);
        m_count = count;
        endInsertRows();
    }
    // The rows present before and after may now stand for other entries, so all their roles are
    // announced as changed. With nothing kept there is no valid last index, hence the test.
    if (const int kept = std::min(before, count); kept > 0)
        Q_EMIT dataChanged(index(0), index(kept - 1));
    Q_EMIT reloaded();
}

// Names just the two badge roles, so the view need not read titles and thumbnails again.
void PopupListModel::refreshBadges()
{
    if (m_count > 0)
        Q_EMIT dataChanged(index(0), index(m_count - 1), { MarkRole, PinnedRole });
}

QVariant PopupListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_count)
        return {};
    // Answered before the kinds are told apart, as numbering is the same for all: row 0 gives "1",
    // row 8 gives "9", row 9 an empty string.
    if (role == NumberRole)
        return row < 9 ? QString::number(row + 1) : QString();
    switch (m_kind) {
    case Kind::history:
        return historyData(row, role);
    case Kind::snippets: {
        const Snippet& snippet = m_snippets[static_cast<std::size_t>(row)];
        if (role == TitleRole)
            return qs(snippet.displayTitle());
        if (role == SubtitleRole)
            return qs(snippet.folder);
        if (role == IconRole)
            return symbolURL("text.quote", m_symbolColor);
        break;
    }
    case Kind::transforms:
        if (role == TitleRole) {
            // The options are read live and can be fewer than m_count until the next reload, so
            // the row is checked against them again.
            const auto& options = m_model.transformOptions();
            if (static_cast<std::size_t>(row) < options.size())
                return lookup(options[static_cast<std::size_t>(row)].transform.titleKey());
        }
        break;
    case Kind::none:
        break;
    }
    // Defaults for roles the current kind does not supply. Each has the type its role normally
    // has, so a binding gets a number, a bool or a colour instead of an undefined value.
    if (role == MarkRole)
        return 0;
    if (role == PinnedRole)
        return false;
    if (role == SwatchRole)
        return QColor(Qt::transparent);
    return QString();
}

QVariant PopupListModel::historyData(int row, int role) const
{
    // Looked up anew on each call and not kept, since the model's list can change between calls. A
    // row it no longer has gives an invalid value.
    const ClipItem* item = m_model.filteredItem(row);
    if (!item)
        return {};
    switch (role) {
    case TitleRole:
        return qs(preview(*item, previewChars(m_settings)));
    case ThumbnailRole:
        if (!item->thumbnail)
            return QString();
        // The bytes are stored before the URL is returned, so they are there when the view asks.
        // The "t" keeps thumbnail keys apart from the preview's "p" keys in the same store.
        m_images->put(QStringLiteral("t") + qs(item->id.text()),
            QByteArray(reinterpret_cast<const char*>(item->thumbnail->png.data()),
                static_cast<qsizetype>(item->thumbnail->png.size())));
        return QStringLiteral("image://wfimage/t") + qs(item->id.text());
    case ThumbnailWidthRole:
        return item->thumbnail ? item->thumbnail->width : 0.0;
    case ThumbnailHeightRole:
        return item->thumbnail ? item->thumbnail->height : 0.0;
    case SwatchRole:
        return colorOf(*item, m_settings).value_or(QColor(Qt::transparent));
    case IconRole: {
        // An entry with a thumbnail or a colour swatch gets no icon, since those already picture
        // it.
        if (item->thumbnail || colorOf(*item, m_settings))
            return QString();
        if (const auto* files = item->content.as<ClipContent::Files>()) {
            if (QString themed = fileIconURL(files->paths); !themed.isEmpty())
                return themed;
        }
        const auto symbol = item->symbolName();
        return symbol ? symbolURL(*symbol, m_symbolColor) : QString();
    }
    case MarkRole:
        return m_model.markNumber(item->id).value_or(0);
    case PinnedRole:
        return item->pinned;
    default:
        return {};
    }
}

// --- Bridge ---

PopupBridge::PopupBridge(PopupModel& model, const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_settings(settings)
    , m_images(std::make_shared<PopupImageBytes>())
{
    m_rows = new PopupListModel(model, settings, m_images, this);
    m_connection = m_model.changed.connect([this](PopupModel::Property property) {
        using P = PopupModel::Property;
        // These four can change which rows there are or what they show. A change of marks touches
        // only badges, and any other property leaves the rows alone but still updates texts and
        // preview.
        const bool reload = property == P::query || property == P::transformSource
            || property == P::items || property == P::snippets;
        scheduleUpdate(reload, property == P::markedIDs);
    });
    // Sets the symbol colour before the first update hands out rows. That update loads them
    // because m_reloadRows starts out true.
    updateAppearance();
    update();
}

PopupBridge::~PopupBridge()
{
    // The callback captures this bridge, and the model outlives it.
    m_model.changed.disconnect(m_connection);
}

QString PopupBridge::query() const
{
    return qs(m_model.query());
}

void PopupBridge::setQuery(const QString& query)
{
    const QByteArray utf8 = query.toUtf8();
    m_model.setQuery(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    // The list follows the typing in the same frame.
    flush();
}

int PopupBridge::mode() const
{
    switch (m_model.mode()) {
    case PopupModel::Mode::history:
        return 0;
    case PopupModel::Mode::snippet:
        return 1;
    case PopupModel::Mode::transform:
        return 2;
    }
    return 0;
}

int PopupBridge::selected() const
{
    // Transform mode keeps a selection of its own beside the one history and snippets use.
    return m_model.mode() == PopupModel::Mode::transform ? m_model.transformSelected()
                                                         : m_model.selected();
}

int PopupBridge::focusTick() const
{
    return m_model.focusTick();
}

void PopupBridge::pick(int row)
{
    if (onPick)
        onPick(row);
}

void PopupBridge::help()
{
    if (onHelp)
        onHelp();
}

void PopupBridge::updateAppearance()
{
    m_dark = desktopIsDark();
    m_accent = linkColor();
    // Both colours have alpha 153 of 255, that is 60 %. Icon URLs include the colour, so a picture
    // cached for the other appearance is not mistaken for the new one.
    m_rows->setSymbolColor(m_dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153));
    Q_EMIT appearanceChanged();
}

void PopupBridge::scheduleUpdate(bool reloadRows, bool badges)
{
    // Requests add up until the update runs: a badge change after a reload request must not cancel
    // the reload. That is why the flags are merged before the early return.
    m_reloadRows = m_reloadRows || reloadRows;
    m_refreshBadges = m_refreshBadges || badges;
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    // A key press changes several properties in a row; the view is told once, before it draws.
    QTimer::singleShot(0, this, [this] {
        // A flush may have done the work since the timer was set; the cleared flag then makes this
        // a no-op.
        if (m_updateQueued)
            update();
    });
}

void PopupBridge::flush()
{
    if (m_updateQueued)
        update();
}

void PopupBridge::update()
{
    m_updateQueued = false;
    // A reload announces every role of the rows it keeps, badges included, so the badge refresh is
    // needed only without one. Rows come before changed(), so the view reads the new selection
    // against a list that already has its new length.
    if (m_reloadRows)
        m_rows->reload();
    else if (m_refreshBadges)
        m_rows->refreshBadges();
    m_reloadRows = false;
    m_refreshBadges = false;
    updateTexts();
    updatePreview();
    Q_EMIT changed();
}

void PopupBridge::updateTexts()
{
    // The fixed texts are looked up again only when the focus tick has moved, and announced only
    // if one differs, so an opening in the same language re-evaluates no bindings. The tick starts
    // at -1 to force the first lookup.
    if (m_textsTick != m_model.focusTick()) {
        m_textsTick = m_model.focusTick();
        QVariantMap texts;
        for (const char* key :
            { "popup.search", "popup.transform.title", "popup.help", "popup.preview.empty",
                "popup.preview.recognized", "popup.sensitive", "popup.sensitive.auto" })
            texts.insert(QString::fromLatin1(key), lookup(key));
        if (texts != m_texts) {
            m_texts = texts;
            Q_EMIT textsChanged();
        }
    }

    m_emptyText.clear();
    m_emptyIsLong = false;
    if (m_model.mode() == PopupModel::Mode::transform) {
        if (m_model.transformOptions().empty())
            m_emptyText = lookup("popup.transform.empty");
    } else if (const auto empty = m_model.emptyState()) {
        using E = PopupModel::EmptyState;
        switch (*empty) {
        case E::noHistory:
            m_emptyText = lookup("popup.empty");
            break;
        case E::noMatch:
            m_emptyText = lookup("popup.noMatch");
            break;
        case E::noSnippets:
            m_emptyText = lookup("popup.snippet.empty");
            m_emptyIsLong = true;
            break;
        case E::noSnippetMatch:
            m_emptyText = lookup("popup.snippet.noMatch");
            break;
        }
    }

    m_hintIsMarked = false;
    if (m_model.mode() == PopupModel::Mode::snippet) {
        m_hint = lookup("popup.hintSnippet");
    } else if (m_model.mode() == PopupModel::Mode::transform) {
        m_hint = lookup("popup.hintTransform");
    } else if (const auto marked = m_model.markedItems(); !marked.empty()) {
        // The number of marked entries goes into the text, so three marks pass 3 to the format.
        // Marks are considered only in history mode.
        m_hint = qs(L10n::format("popup.hintMarked", { static_cast<std::int64_t>(marked.size()) }));
        m_hintIsMarked = true;
    } else {
        m_hint = lookup("popup.hint");
    }
}

void PopupBridge::updatePreview()
{
    // A hidden picker shows no preview: working it out would copy the selected picture (a
    // screenshot is megabytes) on every change of the history, and hold it.
    const auto content = m_shown ? m_model.preview() : std::nullopt;
    // Kept before the fields are cleared: it decides below whether the picture's key can be reused
    // and which stored bytes to drop.
    const QString oldImage = m_previewImage;
    m_previewKind = QStringLiteral("none");
    m_previewText.clear();
    m_previewImage.clear();
    m_previewRecognized.clear();
    m_previewFiles.clear();
    m_previewPdf.clear();
    m_previewAutoDeletes = false;
    m_previewSwatch = QColor(Qt::transparent);
    m_previewSource.clear();

    // In snippet mode the selected index counts snippets, so it must not be used to pick a history
    // entry. In transform mode this is still the entry being transformed, hence the model's
    // selected() and not this class's own.
    const ClipItem* selectedItem = m_shown && m_model.mode() != PopupModel::Mode::snippet
        ? m_model.filteredItem(m_model.selected())
        : nullptr;
    if (content) {
        if (const auto* text = content->as<PreviewContent::Text>()) {
            m_previewKind = QStringLiteral("text");
            m_previewText = qs(text->text);
            // Taken from the selected entry even while its transform result is shown.
            if (selectedItem) {
                if (const auto color = colorOf(*selectedItem, m_settings))
                    m_previewSwatch = *color;
            }
        } else if (const auto* image = content->as<PreviewContent::Image>()) {
            m_previewKind = QStringLiteral("image");
            const QByteArray png(reinterpret_cast<const char*>(image->png.data()),
                static_cast<qsizetype>(image->png.size()));
            // The same picture keeps its key (no new decoding); another gets a new one, so the
            // view never shows a stale cached picture.
            if (oldImage.isEmpty() || png != m_previewPng) {
                // The serial only grows, so no URL is used twice: "p1", then "p2". An empty old
                // URL also forces a new key, because the bytes under the former one have been
                // removed by then.
                const QString key = QStringLiteral("p%1").arg(++m_previewSerial);
                m_images->put(key, png);
                m_previewPng = png;
                m_previewImage = QStringLiteral("image://wfimage/") + key;
            } else {
                m_previewImage = oldImage;
            }
            if (image->recognizedText)
                m_previewRecognized = qs(*image->recognizedText);
        } else if (const auto* files = content->as<PreviewContent::Files>()) {
            m_previewKind = QStringLiteral("files");
            for (const auto& path : files->paths)
                m_previewFiles.push_back(qs(path));
        } else if (const auto* pdf = content->as<PreviewContent::Pdf>()) {
            m_previewKind = QStringLiteral("pdf");
            // In decimal units, as file managers give file sizes.
            const QLocale locale(qs(L10n::currentLanguage()));
            // The locale of the interface language sets the decimal sign: 2,500,000 bytes read
            // "2.5 MB" in English.
            m_previewPdf = qs(L10n::format("popup.preview.pdf",
                { locale.formattedDataSize(pdf->bytes, 1, QLocale::DataSizeSIFormat)
                        .toStdString() }));
        } else if (const auto* secret = content->as<PreviewContent::Secret>()) {
            m_previewKind = QStringLiteral("secret");
            // Only the masked form is passed on, and the swatch stays transparent.
            m_previewText = qs(secret->masked);
            m_previewAutoDeletes = secret->autoDeletes;
        }
    }
    if (m_model.mode() == PopupModel::Mode::history && selectedItem && selectedItem->source
        && !selectedItem->source->empty()) {
        m_previewSource = qs(L10n::format("popup.preview.source", { *selectedItem->source }));
    }
    // Runs after the new picture is stored, so at most one preview picture remains. Cutting off
    // the URL's prefix leaves the key, such as "p4"; an unchanged URL means the bytes are still in
    // use.
    if (!oldImage.isEmpty() && oldImage != m_previewImage)
        m_images->remove(oldImage.mid(QStringLiteral("image://wfimage/").size()));
    if (m_previewImage.isEmpty())
        m_previewPng.clear();
}

void PopupBridge::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        // Only queues the update; a caller that needs the state before the window appears calls
        // flush() next.
        scheduleUpdate(false, false);
        return;
    }
    m_images->clear();
    // The URL must go together with the stored bytes, or the view could be given a key with
    // nothing behind it.
    m_previewImage.clear();
    m_previewPng.clear();
    // Runs at once so that the preview is dropped now. m_shown is already false, so no new one is
    // worked out, and an update still queued finds its flag cleared.
    update();
}

} // namespace wf
