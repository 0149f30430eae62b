/*
 * Stands in for the picker's window until one is needed and forwards to it afterwards. The key
 * handler and the held-keyboard mark are kept here, so they can be set before the window exists;
 * present makes the window if needed and hands them over. Pointer and screen queries use static
 * functions and need no window.
 */
#include "gui/popup_window_host.h"

#include "gui/popup_window.h"

#include <malloc.h>

namespace wf {

PopupWindowHost::PopupWindowHost(PopupBridge& bridge)
    : m_bridge(bridge)
{
    PopupWindow::prepareGraphics();
}

PopupWindowHost::~PopupWindowHost() = default;

void PopupWindowHost::prepare()
{
    if (m_window)
        return;
    m_window = std::make_unique<PopupWindow>(m_bridge);
    // The hook is looked up when it fires, so one assigned to the host after this point still
    // takes effect.
    m_window->beforeShow = [this] {
        if (beforeShow)
            beforeShow();
    };
    m_window->onResignKey = [this] {
        if (onResignKey)
            onResignKey();
    };
    m_window->setKeyHandler(m_keyHandler);
}

void PopupWindowHost::release()
{
    if (!m_window || m_window->isVisible())
        return;
    m_window.reset();
    // The engine's heap and the scene are freed in many small blocks, which malloc would keep.
    malloc_trim(0);
}

bool PopupWindowHost::isVisible() const
{
    return m_window && m_window->isVisible();
}

PopupPoint PopupWindowHost::pointer() const
{
    return PopupWindow::desktopPointer();
}

std::vector<PopupPanel::Screen> PopupWindowHost::screens() const
{
    return PopupWindow::desktopScreens();
}

PopupPanel::Screen PopupWindowHost::mainScreen() const
{
    return PopupWindow::desktopMainScreen();
}

void PopupWindowHost::expectHeldKeyboard()
{
    m_keyboardHeld = true;
}

void PopupWindowHost::present(PopupPoint origin, Duration fadeIn)
{
    prepare();
    if (m_keyboardHeld)
        m_window->expectHeldKeyboard();
    // Cleared even for a reused window, so the mark never reaches a second opening.
    m_keyboardHeld = false;
    m_window->present(origin, fadeIn);
}

void PopupWindowHost::orderOut()
{
    if (!m_window)
        return;
    m_window->orderOut();
}

void PopupWindowHost::setKeyHandler(KeyHandler handler)
{
    // The host keeps its own copy for a window made later, for example after release.
    m_keyHandler = std::move(handler);
    if (m_window)
        m_window->setKeyHandler(m_keyHandler);
}

} // namespace wf
