#pragma once

#include <set>
#include <string>
#include <string_view>

namespace wf {

// Terminals take Ctrl+V as a control character; their paste is Ctrl+Shift+V. A paste posted to
// a window decides by its window class which chord to send.
namespace PasteTarget {

// Window classes of the common terminals, lower-cased.
const std::set<std::string>& builtInTerminalClasses();

// Whether a window of class `windowClass` (WM_CLASS) is a terminal: a built-in class, or one
// listed in `extraClasses` (the "terminalApps" setting: separated by white space, "," or ";").
// Compared without regard to ASCII case.
bool isTerminal(std::string_view windowClass, std::string_view extraClasses);

} // namespace PasteTarget

} // namespace wf
