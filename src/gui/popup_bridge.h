#pragma once

// What the picker's Qt Quick view binds to: the picker model's state as Qt properties, the rows
// of the current list as a list model, and the pictures of the rows and the preview through an
// image provider that decodes off the main thread.

#include <QAbstractListModel>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace wf {

class PopupModel;
class Settings;
struct Snippet;

// PNG bytes the view may ask for, by key; shared between the bridge (main thread, writes) and
// the image provider (loader threads, reads). Thread-safe.
class PopupImageBytes {
public:
    void put(const QString& key, QByteArray png);
    QByteArray get(const QString& key) const;
    void remove(const QString& key);
    void clear();
    int size() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_bytes;
};

// "image://wfimage/<key>": decodes the PNG stored under <key>, scaled to the requested size
// (never enlarged). Runs on Qt Quick's loader threads (the view loads these asynchronously).
class PopupImageProvider : public QQuickImageProvider {
public:
    explicit PopupImageProvider(std::shared_ptr<PopupImageBytes> bytes);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<PopupImageBytes> m_bytes;
};

// "image://wfsymbol/<name>/<colour>": the picker's small symbols ("photo", "lock.fill",
// "magnifyingglass", "pin.fill", …) drawn in a colour, and "image://wfsymbol/mime/<icon name>",
// a file type's icon from the desktop's icon theme. Main thread (icon themes are not
// thread-safe); cached by the view.
class PopupSymbolProvider : public QQuickImageProvider {
public:
    PopupSymbolProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The rows of the list the picker shows in its current mode: history entries, snippets or
// transforms. Rows are built when the view asks for them, so only the visible ones cost
// anything, and a row never reads more of an entry's text than its one line shows.
class PopupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NumberRole = Qt::UserRole + 1, // "1"…"9" for the first nine rows, else ""
        TitleRole,
        SubtitleRole, // a snippet's folder
        IconRole, // image URL of the kind's symbol or file type, or ""
        ThumbnailRole, // image URL of an image entry's thumbnail, or ""
        ThumbnailWidthRole,
        ThumbnailHeightRole,
        SwatchRole, // colour of a colour-code text, or transparent
        MarkRole, // position among the marked entries, 0 when not marked
        PinnedRole,
    };

    PopupListModel(PopupModel& model, const Settings& settings,
        std::shared_ptr<PopupImageBytes> images, QObject* parent = nullptr);
    // Out of line: the rows hold snippets, a type this header only names.
    ~PopupListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The list of the current mode changed (query, mode, history, snippets): rows built anew.
    void reload();
    // Marks or pins changed: the visible rows refresh their badges.
    void refreshBadges();
    // Sets the colour symbols are drawn in (follows light and dark).
    void setSymbolColor(const QColor& color) { m_symbolColor = color; }

Q_SIGNALS:
    // The rows were built anew (the view scrolls back to the selection).
    void reloaded();

private:
    enum class Kind { history, snippets, transforms, none };
    QVariant historyData(int row, int role) const;

    PopupModel& m_model;
    const Settings& m_settings;
    std::shared_ptr<PopupImageBytes> m_images;
    Kind m_kind = Kind::none;
    int m_count = 0;
    std::vector<Snippet> m_snippets;
    QColor m_symbolColor;
};

// The picker model as the view sees it. Property changes are announced with `changed` (one
// signal: a key press changes several at once and the view redraws once). The view writes only
// `query`; mouse choices and the help button come back through `pick` and `help`.
//
// Main thread only; the model and the settings must outlive the bridge.
class PopupBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(int mode READ mode NOTIFY changed) // 0 history, 1 snippets, 2 transforms
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(int focusTick READ focusTick NOTIFY changed)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool emptyIsLong READ emptyIsLong NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool hintIsMarked READ hintIsMarked NOTIFY changed)
    Q_PROPERTY(bool helpAvailable READ helpAvailable NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QString previewKind READ previewKind NOTIFY changed)
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY changed)
    Q_PROPERTY(QString previewRecognized READ previewRecognized NOTIFY changed)
    Q_PROPERTY(QStringList previewFiles READ previewFiles NOTIFY changed)
    Q_PROPERTY(QString previewPdf READ previewPdf NOTIFY changed)
    Q_PROPERTY(bool previewAutoDeletes READ previewAutoDeletes NOTIFY changed)
    Q_PROPERTY(QColor previewSwatch READ previewSwatch NOTIFY changed)
    Q_PROPERTY(QString previewSource READ previewSource NOTIFY changed)

public:
    PopupBridge(PopupModel& model, const Settings& settings, QObject* parent = nullptr);
    ~PopupBridge() override;

    QString query() const;
    void setQuery(const QString& query);
    int mode() const;
    int selected() const;
    int focusTick() const;
    QObject* rows() { return m_rows; }
    QString emptyText() const { return m_emptyText; }
    bool emptyIsLong() const { return m_emptyIsLong; }
    QString hint() const { return m_hint; }
    bool hintIsMarked() const { return m_hintIsMarked; }
    bool helpAvailable() const { return static_cast<bool>(onHelp); }
    bool dark() const { return m_dark; }
    QColor accent() const { return m_accent; }
    QString previewKind() const { return m_previewKind; }
    QString previewText() const { return m_previewText; }
    QString previewImage() const { return m_previewImage; }
    QString previewRecognized() const { return m_previewRecognized; }
    QStringList previewFiles() const { return m_previewFiles; }
    QString previewPdf() const { return m_previewPdf; }
    bool previewAutoDeletes() const { return m_previewAutoDeletes; }
    QColor previewSwatch() const { return m_previewSwatch; }
    QString previewSource() const { return m_previewSource; }

    // The view's fixed texts by key (picker.texts["popup.search"]), in the language of the last
    // opening: a changed language applies at the next opening.
    QVariantMap texts() const { return m_texts; }
    // A mouse press on history row `row`.
    Q_INVOKABLE void pick(int row);
    Q_INVOKABLE void help();

    // Set by the window's owner: what a mouse press on a row and the help button do.
    std::function<void(int row)> onPick;
    std::function<void()> onHelp;

    std::shared_ptr<PopupImageBytes> images() const { return m_images; }
    // Re-reads the desktop's appearance (light or dark) and the accent colour.
    void updateAppearance();
    // Brings every property up to date now instead of on the next turn of the event loop.
    void flush();
    // Whether the picker is on screen. Hidden, the bridge lets go of the pictures it handed
    // out and keeps no preview; shown again, it brings everything up to date at the next
    // flush. A bridge starts shown.
    void setShown(bool shown);

Q_SIGNALS:
    void changed();
    void textsChanged();
    void appearanceChanged();

private:
    void scheduleUpdate(bool reloadRows, bool badges);
    void update();
    void updatePreview();
    void updateTexts();

    PopupModel& m_model;
    const Settings& m_settings;
    std::shared_ptr<PopupImageBytes> m_images;
    PopupListModel* m_rows = nullptr;
    std::size_t m_connection = 0;
    bool m_updateQueued = false;
    bool m_reloadRows = true;
    bool m_refreshBadges = false;
    int m_previewSerial = 0;

    QVariantMap m_texts;
    int m_textsTick = -1;
    QString m_emptyText;
    bool m_emptyIsLong = false;
    QString m_hint;
    bool m_hintIsMarked = false;
    bool m_dark = false;
    QColor m_accent;
    QString m_previewKind;
    QString m_previewText;
    QString m_previewImage;
    QByteArray m_previewPng; // the picture behind m_previewImage
    bool m_shown = true;
    QString m_previewRecognized;
    QStringList m_previewFiles;
    QString m_previewPdf;
    bool m_previewAutoDeletes = false;
    QColor m_previewSwatch;
    QString m_previewSource;
};

} // namespace wf
