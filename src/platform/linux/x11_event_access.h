#pragma once

#include "core/input/permission_gate.h"

#include <functional>
#include <string>

struct xcb_connection_t;

namespace wf {

// What the key tap needs, asked of the X server: "input monitoring" is the Ctrl+V grab (granted
// while the tap holds it, else tried for a moment and given back), "event posting" is the XTEST
// extension. Main thread.
class X11EventAccess final : public EventAccess::Probing {
public:
    // `tapListening` tells whether the tap holds its grab now (then the grab is not tried).
    explicit X11EventAccess(std::function<bool()> tapListening, std::string display = {});
    ~X11EventAccess() override;
    X11EventAccess(const X11EventAccess&) = delete;
    X11EventAccess& operator=(const X11EventAccess&) = delete;

    bool canListen() override;
    bool canPost() override;

private:
    bool connect();

    std::function<bool()> m_tapListening;
    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace wf
