#include "gui/tray.h"

#include "core/config/log.h"
#include "core/history/clipboard_store.h"
#include "gui/menu_bar_icon_image.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

namespace wf {

std::unique_ptr<Tray> Tray::install(Dependencies dependencies)
{
    return std::make_unique<Tray>(std::move(dependencies));
}

Tray::Tray(Dependencies dependencies)
    : m_store(dependencies.store)
    , m_permissionMissing(dependencies.actions.permissionMissing)
{
    m_menu = std::make_unique<StatusMenu>(dependencies.store, dependencies.snippets,
        dependencies.settings, dependencies.clock, std::move(dependencies.actions));

    m_icon = new QSystemTrayIcon(this);
    m_icon->setToolTip(QStringLiteral("Wrenfold"));
    m_icon->setContextMenu(m_menu.get());
    // The design opens the menu on any click; panels send a plain click as "activate" and keep
    // the context menu for the other button, so a plain click opens the same menu.
    connect(
        m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger && !m_menu->isVisible())
                m_menu->popup(QCursor::pos());
        });

    m_pauseConnection = m_store.recordingPauseChanged.connect([this] { updateIcon(); });
    // The icon takes the desktop's text colour; a switch between light and dark must repaint it.
    if (qApp)
        qApp->installEventFilter(this);
    updateIcon();
    showWhenAvailable();
}

Tray::~Tray()
{
    m_store.recordingPauseChanged.disconnect(m_pauseConnection);
    if (qApp)
        qApp->removeEventFilter(this);
}

void Tray::updateIcon()
{
    m_style = MenuBarIcon::style(
        m_permissionMissing && m_permissionMissing(), m_store.recordingPause());
    m_icon->setIcon(MenuBarIcon::image(m_style, MenuBarIcon::foregroundColor()));
}

bool Tray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        updateIcon();
    return QObject::eventFilter(watched, event);
}

void Tray::showWhenAvailable()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon->show();
        return;
    }
    log::warning("no system tray: the tray icon is not shown; Wrenfold stays usable from the "
                 "command line");
    m_recheck = new QTimer(this);
    m_recheck->setInterval(kTrayRecheckMilliseconds);
    connect(m_recheck, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_recheck->stop();
        log::notice("system tray available: showing the tray icon");
        m_icon->show();
    });
    m_recheck->start();
}

} // namespace wf
