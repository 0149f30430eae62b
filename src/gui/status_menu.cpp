/*
 * Builds the tray menu and keeps it current. The constructor makes the fixed items once, adding
 * optional commands just where the caller gave a function; refresh() then relabels them and
 * rebuilds the parts that depend on data: history groups, snippet folders and the pause item. It
 * runs at the end of construction and again at each aboutToShow, after the front window has been
 * recorded. Choices leave through the Actions callbacks or go to the clipboard store. KeyedMenu
 * adds the key handling, passing a key that the open submenu does not know up through its parent
 * menus.
 */
#include "gui/status_menu.h"

#include "core/app/history_menu.h"
#include "core/app/pause_menu.h"
#include "core/app/snippet_menu.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/snippets/snippet_store.h"
#include "gui/menu_symbols.h"
#include "platform/linux/desktop_theme.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

namespace wf {

namespace {

QString localized(std::string_view key)
{
    return QString::fromStdString(L10n::lookup(key));
}

} // namespace

QString menuText(const std::string& text)
{
    // For example, "R&D", a tab and "notes" come out as "R&&D notes".
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return shown;
}

// ---- KeyedMenu ---------------------------------------------------------------------------------

KeyedMenu::KeyedMenu(QWidget* parent)
    : QMenu(parent)
{ }

KeyedMenu::KeyedMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{ }

bool KeyedMenu::triggerShortcut(QKeyCombination keys)
{
    const QKeySequence pressed(keys);
    // Items that open a submenu are passed over: triggering one would run nothing useful and would
    // close the menus. Hidden and disabled items must not answer to their keys either.
    for (QAction* action : actions()) {
        if (action->isSeparator() || action->menu() || !action->isVisible() || !action->isEnabled())
            continue;
        // Most rows have no shortcut; testing for that first keeps an empty sequence from ever
        // counting as a match.
        if (action->shortcut().isEmpty() || action->shortcut() != pressed)
            continue;
        // Close the whole chain first, as a click does, so that whatever the item opens or
        // pastes into is not covered by the menu.
        for (QWidget* menu = this; qobject_cast<QMenu*>(menu); menu = menu->parentWidget())
            menu->hide();
        action->trigger();
        return true;
    }
    // The parent widget is the menu this one hangs from, so Ctrl+Q pressed in a snippet folder is
    // tried there, then in the snippet menu, then in the status menu, where it quits.
    if (auto* parent = qobject_cast<KeyedMenu*>(parentWidget()))
        return parent->triggerShortcut(keys);
    return false;
}

void KeyedMenu::keyPressEvent(QKeyEvent* event)
{
    // The keypad's digits count as the digits, and so do digits typed with Shift on layouts that
    // put them there (AZERTY): neither flag may keep a row's digit from matching.
    auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // On AZERTY the digit 1 arrives as Key_1 with Shift and is reduced to plain "1". On a US
    // layout Shift+1 arrives as Key_Exclam, is outside this range and keeps its Shift.
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9)
        modifiers &= ~Qt::ShiftModifier;
    if (event->key() != 0 && event->key() != Qt::Key_unknown
        && triggerShortcut(QKeyCombination(modifiers, Qt::Key(event->key())))) {
        event->accept();
        return;
    }
    // Keys that matched no shortcut, such as the arrows and Enter, keep QMenu's own navigation.
    QMenu::keyPressEvent(event);
}

// ---- StatusMenu --------------------------------------------------------------------------------

StatusMenu::StatusMenu(ClipboardStore& store, SnippetStore& snippets, const Settings& settings,
    const Clock& clock, Actions actions, QWidget* parent)
    : KeyedMenu(parent)
    , m_store(store)
    , m_snippets(snippets)
    , m_settings(settings)
    , m_clock(clock)
    , m_actions(std::move(actions))
{
    // These two callbacks get defaults here, which is why clearHistory() and the quit item call
    // them without testing them first. The other callbacks may stay empty and are tested before
    // use.
    if (!m_actions.confirmClear)
        m_actions.confirmClear = askToClearHistory;
    if (!m_actions.quit)
        m_actions.quit = [] { QCoreApplication::quit(); };

    const QColor ink = palette().color(QPalette::WindowText);
    // `run` is copied into the connection, since the reference passed in may be to a temporary
    // that ends with the call.
    auto command = [this](const char* key, const std::function<void()>& run) {
        QAction* action = addLabelled(this, key);
        connect(action, &QAction::triggered, this, [run] { run(); });
        return action;
    };
    auto windowCommand = [this, &command](const char* key, const std::function<void()>& run) {
        QAction* action = command(key, run);
        if (m_actions.windowItemHighlighted)
            connect(action, &QAction::hovered, this, [this] { m_actions.windowItemHighlighted(); });
        return action;
    };

    // Tracks whether an optional item was added, so that the menu does not begin with a stray
    // separator.
    bool anyAbove = false;
    if (m_actions.openGuide) {
        windowCommand("menu.guide", m_actions.openGuide)
            ->setIcon(MenuSymbols::icon("questionmark.circle", ink));
        anyAbove = true;
    }
    if (m_actions.openPermissionPage) {
        m_permissionItem = windowCommand("menu.permission", m_actions.openPermissionPage);
        anyAbove = true;
    }
    if (anyAbove)
        addSeparator();

    // A disabled item rather than a section: most widget styles draw a section as a bare line and
    // drop its title, and the title is what tells the rows below apart from the commands.
    m_historyHeader = addLabelled(this, "menu.history");
    // The header also marks a place: rebuildHistory() looks it up and inserts the groups between
    // it and the separator that follows.
    m_historyHeader->setEnabled(false);
    QFont headerFont = m_historyHeader->font();
    headerFont.setBold(true);
    m_historyHeader->setFont(headerFont);
    addSeparator();

    m_snippetMenu = new KeyedMenu(localized("menu.snippetsMenu"), this);
    m_snippetMenu->setIcon(MenuSymbols::icon("text.quote", ink));
    // The submenu's own action is recorded with its key, so refresh() can relabel it like an
    // ordinary item after a language change.
    m_labels.emplace_back(addMenu(m_snippetMenu), "menu.snippetsMenu");
    if (m_actions.openPicker)
        command("menu.openPopup", m_actions.openPicker);
    addSeparator();

    m_pauseSubmenu = new KeyedMenu(localized("menu.pause"), this);
    // The tag is handed to pauseChosen() unchanged; -1 stands for a pause that lasts until
    // resumed.
    for (const auto& [key, tag] : { std::pair { "menu.pause.15", 15 },
             std::pair { "menu.pause.60", 60 }, std::pair { "menu.pause.manual", -1 } }) {
        QAction* action = addLabelled(m_pauseSubmenu, key);
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag = tag] { pauseChosen(tag); });
    }
    // This item is left out of m_labels because its text depends on the pause state;
    // refreshPauseItem() replaces the text set here.
    m_pauseItem = new QAction(localized("menu.pause"), this);
    m_pauseItem->setMenu(m_pauseSubmenu);
    addAction(m_pauseItem);
    // Without its submenu (while paused) the item itself resumes.
    connect(m_pauseItem, &QAction::triggered, this, [this] {
        if (!m_pauseItem->menu())
            resumeChosen();
    });

    if (m_actions.openSettings) {
        windowCommand("menu.settings", m_actions.openSettings)
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    }
    if (m_actions.checkForUpdates)
        command("menu.checkUpdates", m_actions.checkForUpdates);
    if (m_actions.openSnippetEditor)
        windowCommand("menu.snippets", m_actions.openSnippetEditor);
    command("menu.clear", [this] { clearHistory(); });
    addSeparator();
    command("menu.quit", [this] {
        m_actions.quit();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The front window is recorded before anything else happens, while the menu is not yet shown;
    // the rows are then rebuilt from the current data.
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (m_actions.rememberFrontWindow)
            m_actions.rememberFrontWindow();
        refresh();
    });
    // Must come last: it uses the header, the submenus and the pause item made above. It also
    // fills the menu for a tray that reads it before it is first opened.
    refresh();
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::refresh()
{
    for (const auto& [action, key] : m_labels)
        action->setText(localized(key));
    rebuildHistory();
    rebuildSnippets();
    refreshPauseItem();
    // Without a permissionMissing callback the item stays visible, as there is nothing to say that
    // the permission is present.
    if (m_permissionItem)
        m_permissionItem->setVisible(!m_actions.permissionMissing || m_actions.permissionMissing());
}

void StatusMenu::rebuildHistory()
{
    // The list holds either the single "empty" action or the group submenus. Deleting a submenu
    // also deletes its rows and its own menu action, which takes it out of this menu. This has to
    // happen before the lookup below, or `before` could point at an old group.
    for (QObject* object : m_historyInline)
        delete object;
    m_historyInline.clear();

    const auto rows = HistoryMenu::entries(m_store.items(), m_settings.menuHistoryCount(),
        m_settings.menuTitleChars(), m_settings.colorPreview());
    const auto groups = HistoryMenu::groups(rows, m_settings.menuGroupSize());

    // Insert right below the header, before whatever follows it.
    const auto all = actions();
    const auto header = std::find(all.begin(), all.end(), m_historyHeader);
    if (header == all.end())
        return;
    // Each group is inserted in front of this same action, so they keep their order: header, first
    // group, second group, separator. A null pointer makes insertAction append instead.
    QAction* before = std::next(header) == all.end() ? nullptr : *std::next(header);

    if (groups.empty()) {
        auto* empty = new QAction(localized("popup.empty"), this);
        empty->setEnabled(false);
        insertAction(before, empty);
        m_historyInline.push_back(empty);
        return;
    }

    const QColor ink = palette().color(QPalette::WindowText);
    QColor outline = ink;
    outline.setAlphaF(0.5);
    for (const auto& group : groups) {
        auto* submenu = new KeyedMenu(menuText(group.title), this);
        submenu->setIcon(MenuSymbols::icon("folder", ink));
        for (const auto& row : group.entries) {
            QAction* action = submenu->addAction(menuText(row.title));
            action->setData(QString::fromStdString(row.id.text()));
            if (row.shortcut)
                action->setShortcut(QKeySequence(QString::fromStdString(*row.shortcut)));
            // A row shows one icon at most: its thumbnail first, else a colour swatch, else a
            // symbol. Image data that cannot be decoded leaves the row without an icon.
            if (row.thumbnail) {
                QPixmap picture;
                if (picture.loadFromData(
                        row.thumbnail->png.data(), static_cast<uint>(row.thumbnail->png.size()))
                    && row.thumbnail->width > 0) {
                    // The ratio of real pixels to the stated width lets a picture 64 pixels wide
                    // with a stated width of 32 be drawn 32 wide, sharp on a dense screen.
                    picture.setDevicePixelRatio(picture.width() / row.thumbnail->width);
                    action->setIcon(QIcon(picture));
                }
            } else if (row.color) {
                action->setIcon(MenuSymbols::swatch(toQColor(*row.color), outline));
            } else if (row.symbolName) {
                action->setIcon(MenuSymbols::icon(*row.symbolName, ink));
            }
            // The id is captured by value, because `rows` and `groups` are gone by the time the
            // user chooses.
            connect(action, &QAction::triggered, this, [this, id = row.id] {
                if (m_actions.pick)
                    m_actions.pick(id);
            });
        }
        insertAction(before, submenu->menuAction());
        m_historyInline.push_back(submenu);
    }
}

void StatusMenu::rebuildSnippets()
{
    // clear() deletes the rows this menu owns but not the folder submenus, whose actions belong to
    // the submenus themselves. Those are deleted one by one, or they would pile up as children at
    // each refresh.
    m_snippetMenu->clear();
    for (QObject* object : m_snippetFolders)
        delete object;
    m_snippetFolders.clear();

    const auto& list = m_snippets.snippets();
    if (list.empty()) {
        m_snippetMenu->addAction(localized("menu.noSnippets"))->setEnabled(false);
        return;
    }

    const QColor ink = palette().color(QPalette::WindowText);
    const QIcon quote = MenuSymbols::icon("text.quote", ink);
    auto addSnippet = [&](QMenu* menu, const Snippet& snippet) {
        QAction* action = menu->addAction(quote, menuText(snippet.displayTitle()));
        action->setData(QString::fromStdString(snippet.id.text()));
        connect(action, &QAction::triggered, this, [this, id = snippet.id] {
            if (m_actions.pickSnippet)
                m_actions.pickSnippet(id);
        });
    };

    const auto tree = SnippetMenu::tree(list);
    // Snippets without a folder come first, directly in the menu; the folders follow as submenus.
    for (const auto& snippet : tree.unfiled)
        addSnippet(m_snippetMenu, snippet);
    for (const auto& folder : tree.folders) {
        auto* submenu = new KeyedMenu(menuText(folder.name), m_snippetMenu);
        submenu->setIcon(MenuSymbols::icon("folder", ink));
        for (const auto& snippet : folder.snippets)
            addSnippet(submenu, snippet);
        m_snippetMenu->addMenu(submenu);
        m_snippetFolders.push_back(submenu);
    }
}

QAction* StatusMenu::addLabelled(QMenu* menu, const char* key)
{
    QAction* action = menu->addAction(localized(key));
    // The key is stored as a bare pointer, so it must outlive the menu; string literals do.
    m_labels.emplace_back(action, key);
    return action;
}

void StatusMenu::refreshPauseItem()
{
    const auto item = PauseMenu::item(m_store.recordingPause(), m_clock.now());
    m_pauseItem->setText(QString::fromStdString(item.title));
    // An item with a submenu opens it instead of being triggered. Taking the submenu away while
    // paused turns the item into a plain command, which the constructor's handler answers by
    // resuming. The cast is there because QAction::setMenu is a template in Qt 6 and a bare
    // nullptr would not tell it the menu type.
    if (item.resumes)
        m_pauseItem->setMenu(static_cast<QMenu*>(nullptr));
    else
        m_pauseItem->setMenu(m_pauseSubmenu);
}

void StatusMenu::pauseChosen(int tag)
{
    m_store.pauseRecording(PauseMenu::minutesForTag(tag));
}

void StatusMenu::resumeChosen()
{
    m_store.setRecordingPause(std::nullopt);
}

void StatusMenu::clearHistory()
{
    // The setting is tested first, so with it off the question is not asked at all.
    if (m_settings.confirmClear() && !m_actions.confirmClear())
        return;
    m_store.clear();
}

bool askToClearHistory()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Wrenfold"));
    box.setText(localized("alert.clear.title"));
    box.setInformativeText(localized("alert.clear.body"));
    QPushButton* clear = box.addButton(localized("alert.clear.ok"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(localized("alert.cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(clear);
    // Escape or closing the box counts as pressing cancel, so the comparison at the end gives
    // false and nothing is cleared.
    box.setEscapeButton(cancel);
    // The application has no window of its own in front; the box must come up where the user
    // looks, not behind the window they were working in.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    return box.clickedButton() == clear;
}

} // namespace wf
