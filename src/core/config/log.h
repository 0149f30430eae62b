#pragma once

// The application's one logger.
//
//     wf::log::notice("launched");
//     wf::log::error("history save failed: %s", reason.c_str());
//
// Messages go to the system log through POSIX syslog(3) with the identifier "wrenfold" (facility
// LOG_USER, with the process id), which journald picks up: `journalctl -t wrenfold`. Every line
// carries the category as a prefix, "app: ", so that other categories can be told apart later
// without changing the identifier.
//
// The same line also goes to standard error when standard error is a terminal, or when the
// environment variable WRENFOLD_LOG_STDERR is "1" (and never when it is "0"), formatted as
// "wrenfold[app] <level>: <message>".
//
// Format strings are printf(3) formats, checked by the compiler. The message texts are fixed,
// English and never localized. Only state of the program is logged: never clipboard contents,
// snippet texts, search queries or key material. Booleans are written as "true"/"false"
// (`log::flag(b)`).
//
// Every function is safe to call from any thread; each message is written as one line.

#include <functional>
#include <string_view>

namespace wf::log {

// Severity, mapped to syslog priorities: debug → LOG_DEBUG, info → LOG_INFO, notice (the
// default level of ordinary events) → LOG_NOTICE, warning → LOG_WARNING, error → LOG_ERR.
enum class Level { debug, info, notice, warning, error };

void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes an already formatted message at `level`.
void write(Level level, std::string_view message);

// "true" or "false", for the Boolean arguments of a message.
inline const char* flag(bool value)
{
    return value ? "true" : "false";
}

// The level's name as shown on standard error ("debug", "info", "notice", "warning", "error").
std::string_view levelName(Level level);

// Replaces where messages go, for tests that check what is logged: while a sink is set,
// messages go only to it (not to syslog or standard error). An empty function restores the
// system log. Safe from any thread.
using Sink = std::function<void(Level, std::string_view message)>;
void setSink(Sink sink);

} // namespace wf::log
