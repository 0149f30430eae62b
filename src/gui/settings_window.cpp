/*
 * Connects the QML settings view to the settings model and opens its window. SettingsBridge turns
 * the view's strings into the model's keys, kinds and tabs, and passes change signals from the
 * model and the router on as Qt signals. AppIconProvider supplies the application pictures the
 * view asks for by name. SettingsWindow owns the texts, the bridge and the window slot, and
 * exposes the bridge, the texts and the icon provider to QML when the slot sets up its engine. The
 * model and the router must outlive these objects, whose destructors still disconnect from them.
 */
#include "gui/settings_window.h"

#include "core/config/l10n.h"
#include "core/input/key_event.h"
#include "core/ui/settings_window_model.h"
#include "platform/linux/desktop_applications.h"
#include "platform/linux/x11_key_positions.h"
#include "platform/linux/x11_window_picker.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <algorithm>

namespace wf {

namespace {

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string str(const QString& text)
{
    return text.toStdString();
}

// Empty when the name matches no kind; the callers then report the kind as off or ignore the
// write.
std::optional<ClipKind> kindNamed(const QString& raw)
{
    return clipKindFromRaw(str(raw));
}

// The key positions of the keyboard the X server has now (evdev without an X server).
const X11KeyPositions& keyPositions()
{
    // Built on first use and kept from then on, so the X server is asked once and later calls
    // return the same table.
    static const X11KeyPositions positions = [] {
        auto* x11
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 && x11->connection() ? X11KeyPositions::read(x11->connection())
                                        : X11KeyPositions::evdev();
    }();
    return positions;
}

} // namespace

// ---- SettingsBridge ----------------------------------------------------------------------------

SettingsBridge::SettingsBridge(SettingsWindowModel& model, SettingsRouter& router,
    ApplicationSource applications, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_router(router)
    , m_source(std::move(applications))
{
    // Getters that take a key have no change signal of their own. The counter gives bindings one
    // value to depend on, which differs after each model change.
    m_modelConnection = m_model.changed.connect([this] {
        ++m_revision;
        Q_EMIT revisionChanged();
    });
    m_routerConnection = m_router.changed.connect([this] { Q_EMIT tabChanged(); });
}

// Both callbacks capture this bridge, so they must be gone before it is.
SettingsBridge::~SettingsBridge()
{
    m_model.changed.disconnect(m_modelConnection);
    m_router.changed.disconnect(m_routerConnection);
}

QString SettingsBridge::tab() const
{
    return qs(rawValue(m_router.selected()));
}

// An unknown tab name is ignored. tabChanged is not emitted here but comes back through the
// router's signal, so a tab chosen by SettingsWindow::show reaches the view the same way.
void SettingsBridge::setTab(const QString& tab)
{
    if (const auto selected = settingsTabFromRaw(str(tab)))
        m_router.select(*selected);
}

bool SettingsBridge::hasLaunchAtLogin() const
{
    return m_model.hasLaunchAtLogin();
}

bool SettingsBridge::hasUpdates() const
{
    return m_model.hasUpdates();
}

bool SettingsBridge::recording() const
{
    return m_model.recorder().recording();
}

bool SettingsBridge::picking() const
{
    // The picker does not exist before the first pickWindow, which counts as not picking.
    return m_picker && m_picker->isActive();
}

bool SettingsBridge::toggle(const QString& key) const
{
    return m_model.toggle(str(key));
}

void SettingsBridge::setToggle(const QString& key, bool on)
{
    m_model.setToggle(str(key), on);
}

int SettingsBridge::number(const QString& key) const
{
    // Clamped in 64 bits before narrowing, so the result fits an int: 5000000000 reads as
    // 1073741824 and a negative number as 0.
    return static_cast<int>(std::clamp<std::int64_t>(m_model.number(str(key)), 0, 1 << 30));
}

void SettingsBridge::setNumber(const QString& key, int value)
{
    m_model.setNumber(str(key), value);
}

QVariantMap SettingsBridge::numberRange(const QString& key) const
{
    // A key without a number control yields an empty map, so the view finds no min, max or step in
    // it.
    const NumberControl* control = SettingsWindowModel::numberControl(str(key));
    if (!control)
        return {};
    return { { QStringLiteral("min"), int(control->min) },
        { QStringLiteral("max"), int(control->max) },
        { QStringLiteral("step"), int(control->step) } };
}

QVariantList SettingsBridge::choices(const QString& key) const
{
    QVariantList out;
    for (const ChoiceOption& option : SettingsWindowModel::choices(str(key)))
        out.append(QVariantMap { { QStringLiteral("value"), qs(option.value) },
            { QStringLiteral("label"), qs(option.label) } });
    return out;
}

// The position refers to the list that choices returns for the same key. A current value that is
// not among the options, or an empty list, gives 0.
int SettingsBridge::choiceIndex(const QString& key) const
{
    const auto options = SettingsWindowModel::choices(str(key));
    const std::string current = m_model.choice(str(key));
    const auto found = std::find_if(options.begin(), options.end(),
        [&](const ChoiceOption& option) { return option.value == current; });
    return found == options.end() ? 0 : int(found - options.begin());
}

void SettingsBridge::setChoice(const QString& key, const QString& value)
{
    m_model.setChoice(str(key), str(value));
}

bool SettingsBridge::kindEnabled(const QString& kind) const
{
    const auto parsed = kindNamed(kind);
    return parsed && m_model.kindEnabled(*parsed);
}

void SettingsBridge::setKindEnabled(const QString& kind, bool on)
{
    if (const auto parsed = kindNamed(kind))
        m_model.setKindEnabled(*parsed, on);
}

// Fills the application list and its lookup table on first use, as reading the installed
// applications can wait until a list is shown. The result is kept for the bridge's lifetime;
// without a source it is an empty list, which is kept too.
void SettingsBridge::loadApplications() const
{
    if (m_applications)
        return;
    m_applications = std::make_unique<std::vector<DesktopApplication>>(
        m_source ? m_source() : std::vector<DesktopApplication> {});
    // Sorting comes before indexing, because m_byClass stores positions in this vector and a later
    // reordering would make them name other applications.
    std::sort(m_applications->begin(), m_applications->end(),
        [](const DesktopApplication& a, const DesktopApplication& b) {
            return QString::localeAwareCompare(qs(a.name), qs(b.name)) < 0;
        });
    for (std::size_t i = 0; i < m_applications->size(); ++i) {
        const DesktopApplication& app = (*m_applications)[i];
        // emplace keeps an existing entry, so when two applications share a key, the one sorted
        // first by name wins. Keys are in lower case, and lookups must lower theirs too.
        m_byClass.emplace(qs(app.windowClass()).toLower(), i);
        // The file ID (or its last part) names a window class too, as the front-application
        // tracker matches it.
        const QString id = qs(app.desktopId).toLower();
        m_byClass.emplace(id, i);
        // For org.example.viewer this adds viewer; an ID without a dot gives the same key again,
        // which changes nothing.
        m_byClass.emplace(id.section(u'.', -1), i);
    }
}

// Lists the applications stored under the key, with name and icon where an installed one matches
// regardless of case. Otherwise the stored identifier serves as the name and the icon stays empty.
// The id keeps its stored spelling, so that removeApp can be given exactly what the model holds.
QVariantList SettingsBridge::apps(const QString& key) const
{
    loadApplications();
    QVariantList out;
    for (const std::string& id : m_model.apps(str(key))) {
        const QString identifier = qs(id);
        QString name = identifier;
        QString icon;
        if (const auto found = m_byClass.find(identifier.toLower()); found != m_byClass.end()) {
            name = qs((*m_applications)[found->second].name);
            icon = qs((*m_applications)[found->second].icon);
        }
        out.append(QVariantMap { { QStringLiteral("id"), identifier },
            { QStringLiteral("name"), name }, { QStringLiteral("icon"), icon } });
    }
    return out;
}

void SettingsBridge::addApp(const QString& key, const QString& identifier)
{
    m_model.addApp(str(key), str(identifier));
}

void SettingsBridge::removeApp(const QString& key, const QString& identifier)
{
    m_model.removeApp(str(key), str(identifier));
}

// Gives the installed applications in name order, leaving out those marked noDisplay. The filter
// is trimmed and matched without case against the name or the window class; a blank one lets all
// the rest through. The id is the window class, the same kind of identifier that a window pick
// adds.
QVariantList SettingsBridge::installedApps(const QString& filter) const
{
    loadApplications();
    const QString needle = filter.trimmed();
    QVariantList out;
    for (const DesktopApplication& app : *m_applications) {
        if (app.noDisplay)
            continue;
        const QString name = qs(app.name);
        const QString id = qs(app.windowClass());
        if (!needle.isEmpty() && !name.contains(needle, Qt::CaseInsensitive)
            && !id.contains(needle, Qt::CaseInsensitive))
            continue;
        out.append(QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("name"), name },
            { QStringLiteral("icon"), qs(app.icon) } });
    }
    return out;
}

bool SettingsBridge::pickWindow(const QString& key)
{
    // The picker is made once and reused, and its signals are connected only here. Connecting on
    // each call would add a picked application several times.
    if (!m_picker) {
        m_picker = std::make_unique<X11WindowPicker>();
        connect(m_picker.get(), &X11WindowPicker::picked, this, [this](const QString& windowClass) {
            m_model.addApp(str(m_pickKey), str(windowClass));
            Q_EMIT pickingChanged();
        });
        connect(m_picker.get(), &X11WindowPicker::cancelled, this, [this] {
            Q_EMIT pickingChanged();
            Q_EMIT pickFailed();
        });
    }
    // Set before the start, because the picked handler reads it to know which list receives the
    // window class.
    m_pickKey = key;
    const bool started = m_picker->start();
    // Sent whether or not the start succeeded, as picking asks the picker for its state anew.
    Q_EMIT pickingChanged();
    return started;
}

bool SettingsBridge::launchAtLogin() const
{
    return m_model.launchAtLogin();
}

bool SettingsBridge::setLaunchAtLogin(bool on)
{
    return m_model.setLaunchAtLogin(on);
}

bool SettingsBridge::automaticUpdateChecks() const
{
    return m_model.automaticUpdateChecks();
}

void SettingsBridge::setAutomaticUpdateChecks(bool on)
{
    m_model.setAutomaticUpdateChecks(on);
    // The revision is raised here directly, so the view reads the setting again without depending
    // on a signal from the model.
    ++m_revision;
    Q_EMIT revisionChanged();
}

void SettingsBridge::checkForUpdates()
{
    m_model.checkForUpdates();
}

QString SettingsBridge::recorderTitle() const
{
    return qs(m_model.recorder().title());
}

QString SettingsBridge::recorderMessage() const
{
    // Without a message key the text is empty; otherwise it is looked up at each call and so
    // follows the current language.
    const auto& key = m_model.recorder().messageKey();
    return key ? qs(L10n::lookup(*key)) : QString();
}

void SettingsBridge::toggleRecording()
{
    m_model.recorder().toggle();
}

// Returns whether the recorder consumed the key. Outside a recording it is false and the view may
// handle the key itself; during one it is always true, even for a key that cannot be used, so no
// key press does anything else meanwhile.
bool SettingsBridge::recorderKey(int nativeScanCode, int qtKey, int qtModifiers)
{
    if (!m_model.recorder().recording())
        return false;
    // A modifier pressed alone is consumed but not passed on. The recorder gets its key press with
    // the first other key, whose event carries the modifiers held by then.
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true; // a chord is still being formed
    default:
        break;
    }
    // The flag names do not match the Qt names one to one: Control becomes command, Alt becomes
    // option and Meta becomes control. Ctrl+Shift+V therefore arrives with command and shift set.
    std::uint64_t flags = 0;
    if (qtModifiers & Qt::ControlModifier)
        flags |= key_flag::command;
    if (qtModifiers & Qt::AltModifier)
        flags |= key_flag::option;
    if (qtModifiers & Qt::MetaModifier)
        flags |= key_flag::control;
    if (qtModifiers & Qt::ShiftModifier)
        flags |= key_flag::shift;
    // The range is checked before narrowing to eight bits; a code of 280 would otherwise wrap to
    // 24 and be taken for another key.
    const auto virtualKey = nativeScanCode > 0 && nativeScanCode < 256
        ? keyPositions().virtualKeyCode(static_cast<std::uint8_t>(nativeScanCode))
        : std::nullopt;
    // A key outside the table (a keypad key, a media key) cannot be a hotkey: shown as invalid.
    m_model.recorder().keyPressed(virtualKey ? *virtualKey : 0xffff, flags);
    return true;
}

// ---- AppIconProvider ---------------------------------------------------------------------------

AppIconProvider::AppIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{ }

// Tries an absolute file path, then a theme icon of that name, then the theme's generic program
// icon, and last draws an outline. The id is split at the question mark before the name is
// percent-decoded, so an escaped question mark inside a path stays part of the name.
QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The picture is asked for as a square with the longer requested side: 48×20 gives 48. Without
    // a valid size it is 32.
    const int side
        = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : 32;
    // "<icon>?<colour>": the colour draws the fallback, and keeps pictures of a light and a dark
    // palette apart in Qt Quick's cache.
    const QString name = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    // The colour comes without its leading #, which is put back here: ff8800 becomes #ff8800. When
    // the part is missing, the colour is invalid and the outline uses the palette's text colour.
    const QColor requestedInk(QLatin1Char('#') + id.section(u'?', 1));
    QIcon icon;
    if (QFileInfo(name).isAbsolute())
        icon = QIcon(name);
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    QPixmap pixmap = icon.pixmap(QSize(side, side));
    if (pixmap.isNull()) {
        // No icon theme has one: a plain window outline in the text colour, so every row keeps
        // its picture.
        pixmap = QPixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = requestedInk.isValid()
            ? requestedInk
            : QGuiApplication::palette().color(QPalette::WindowText);
        ink.setAlphaF(0.55f);
        // The line grows with the picture but never gets thinner than 1: side 32 gives 2, side 8
        // gives 1 instead of 0.5.
        painter.setPen(QPen(ink, std::max(1.0, side / 16.0)));
        // At side 32 the frame runs from 3.2 to 28.8 across and from 5.12 to 26.88 down, with the
        // title bar's line at 10.88.
        const QRectF frame
            = QRectF(0, 0, side, side).adjusted(side * 0.1, side * 0.16, -side * 0.1, -side * 0.16);
        painter.drawRoundedRect(frame, side * 0.1, side * 0.1);
        painter.drawLine(QPointF(frame.left(), frame.top() + side * 0.18),
            QPointF(frame.right(), frame.top() + side * 0.18));
    }
    // Reports the real size, which can be below the requested one because QIcon does not enlarge a
    // small bitmap. The caller may pass null.
    if (size)
        *size = pixmap.size();
    return pixmap;
}

// ---- SettingsWindow ----------------------------------------------------------------------------

SettingsWindow::SettingsWindow(SettingsWindowModel& model, SettingsRouter& router,
    SettingsBridge::ApplicationSource applications, QObject* parent)
    : QObject(parent)
    , m_router(router)
    , m_texts(std::make_unique<WindowTexts>())
    , m_bridge(std::make_unique<SettingsBridge>(model, router, std::move(applications)))
    , m_model(model)
{
    m_slot = std::make_unique<WindowSlot>(
        QUrl(QStringLiteral("qrc:/wrenfold/windows/SettingsWindow.qml")),
        [this](QQmlEngine& engine, QQmlContext& context) {
            // The context keeps plain pointers and owns neither object, so the texts and the
            // bridge have to outlive the view.
            context.setContextProperty(QStringLiteral("l10n"), m_texts.get());
            context.setContextProperty(QStringLiteral("settings"), m_bridge.get());
            // The engine takes ownership of the provider. The check avoids registering another one
            // under the same name when the engine already has it.
            if (!engine.imageProvider(QStringLiteral("wfappicon")))
                engine.addImageProvider(QStringLiteral("wfappicon"), new AppIconProvider);
        },
        /*keepWhenClosed=*/false);
    m_slot->setReleaseDelay(kClosedWindowGrace);
    // Every text of the open window switches to the new language at once.
    m_languageConnection = m_model.languageChanged.connect([this] { m_texts->languageChanged(); });
}

SettingsWindow::~SettingsWindow()
{
    // The callback uses m_texts, so it is disconnected before the members are destroyed.
    m_model.languageChanged.disconnect(m_languageConnection);
    // The window's bindings read the bridge and the texts: it goes first.
    m_slot.reset();
}

QQuickWindow* SettingsWindow::show(std::optional<SettingsTab> tab)
{
    // The tab is chosen before opening, so a newly made view already reads the right one. Without
    // a tab the router's current selection stays.
    if (tab)
        m_router.select(*tab);
    return m_slot->open();
}

} // namespace wf
