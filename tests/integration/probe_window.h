#pragma once

#include <memory>

namespace wf::test {

// A top-level window on its own X connection, with the WM_CLASS the test chooses. Xlib stays
// inside the source file: its macros (None, Bool, Status …) clash with other headers.
class ProbeWindow {
public:
    ProbeWindow(const char* instance, const char* className);
    ~ProbeWindow();
    // Asks the window manager to activate the window, as a pager or a task bar would.
    void activate();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace wf::test
