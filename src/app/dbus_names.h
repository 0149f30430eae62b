#pragma once

// The names under which the running application answers on the session bus. The command line
// uses the same constants, so the two sides cannot drift apart.

namespace wf::dbus {

// Owned by the one running instance; a second start finds it taken and ends.
inline constexpr const char* kServiceName = "app.wrenfold.Wrenfold";
inline constexpr const char* kObjectPath = "/app/wrenfold/Wrenfold";

// The three read-only actions other programs may call (get, search, snippet).
inline constexpr const char* kAutomationInterface = "app.wrenfold.Wrenfold.Automation";
// Everything else the command line does: pause, resume, clear, history, snippets, quit.
inline constexpr const char* kControlInterface = "app.wrenfold.Wrenfold.Control";

// Error names; each error carries the localized message for the user.
inline constexpr const char* kErrorNotReady = "app.wrenfold.Wrenfold.Error.NotReady";
inline constexpr const char* kErrorNotFound = "app.wrenfold.Wrenfold.Error.NotFound";
inline constexpr const char* kErrorInvalidFile = "app.wrenfold.Wrenfold.Error.InvalidFile";
// A reply would be too large for one bus message (a text of a single entry is then available
// through GetClipboardHistoryItemFd).
inline constexpr const char* kErrorTooLarge = "app.wrenfold.Wrenfold.Error.TooLarge";
inline constexpr const char* kErrorPrefix = "app.wrenfold.Wrenfold.Error.";

} // namespace wf::dbus
