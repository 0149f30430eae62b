/*
 * Turns printf-style calls and ready-made messages into log lines and hands each one to its
 * destination. The level functions format their arguments through vwrite and vformat and end in
 * write, which either calls the installed sink or sends the text to syslog and, when mirroring is
 * on, to standard error. The sink is the replaceable shared state; one mutex guards both the copy
 * that write takes and the replacement in setSink. The system log is opened by the first message
 * that reaches it, so callers need no set-up call.
 */
#include "core/config/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace wf::log {

namespace {

constexpr const char* kIdentifier = "wrenfold";
constexpr const char* kCategory = "app";

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch the returned reference only while holding sinkMutex(). It starts empty, which write takes
// to mean the system log.
Sink& sink()
{
    static Sink current;
    return current;
}

int priority(Level level)
{
    switch (level) {
    case Level::debug:
        return LOG_DEBUG;
    case Level::info:
        return LOG_INFO;
    case Level::notice:
        return LOG_NOTICE;
    case Level::warning:
        return LOG_WARNING;
    case Level::error:
        return LOG_ERR;
    }
    return LOG_NOTICE;
}

bool mirrorToStderr()
{
    // Decided once: the environment and the terminal do not change under a running program, and
    // getenv is not safe against a concurrent setenv.
    static const bool mirror = [] {
        if (const char* env = std::getenv("WRENFOLD_LOG_STDERR")) {
            if (std::strcmp(env, "1") == 0)
                return true;
            if (std::strcmp(env, "0") == 0)
                return false;
        }
        return isatty(STDERR_FILENO) == 1;
    }();
    return mirror;
}

void openSystemLog()
{
    static std::once_flag once;
    // openlog keeps the identifier pointer; a string literal lives for the whole run.
    std::call_once(once, [] { openlog(kIdentifier, LOG_PID, LOG_USER); });
}

std::string vformat(const char* format, va_list args)
{
    char buffer[512];
    // Formatting consumes a va_list, so the first pass runs on a copy and leaves args unread for
    // the second pass below.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (needed < 0)
        return format; // An encoding error: keep at least the fixed text.
    // The count excludes the terminating null: 511 characters still fit the 512-byte buffer, while
    // 512 take the heap path.
    if (static_cast<std::size_t>(needed) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(needed));
    // One extra byte holds the null that vsnprintf writes, and the resize drops it again: 600
    // characters use a 601-byte string, cut back to 600.
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

void vwrite(Level level, const char* format, va_list args)
{
    write(level, vformat(format, args));
}

} // namespace

std::string_view levelName(Level level)
{
    switch (level) {
    case Level::debug:
        return "debug";
    case Level::info:
        return "info";
    case Level::notice:
        return "notice";
    case Level::warning:
        return "warning";
    case Level::error:
        return "error";
    }
    return "notice";
}

void write(Level level, std::string_view message)
{
    // The sink is copied under the lock and called after its release, so a sink may itself log or
    // call setSink without deadlocking. A call already under way can therefore still use the
    // previous sink after setSink has returned.
    Sink current;
    {
        std::lock_guard lock(sinkMutex());
        current = sink();
    }
    if (current) {
        current(level, message);
        return;
    }
    openSystemLog();
    // "%s" keeps a "%" inside the message from being read as a conversion.
    const std::string text(message);
    syslog(priority(level), "%s: %s", kCategory, text.c_str());
    if (mirrorToStderr()) {
        // One fputs per line, under stdio's own stream lock, keeps lines from interleaving.
        std::string line = std::string(kIdentifier) + "[" + kCategory + "] "
            + std::string(levelName(level)) + ": " + text + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

void setSink(Sink newSink)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

// The name serves as both the function name and the Level enumerator, so the two must be spelled
// alike.
#define WF_LOG_LEVEL_FUNCTION(name)                                                                \
    void name(const char* format, ...)                                                             \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        vwrite(Level::name, format, args);                                                         \
        va_end(args);                                                                              \
    }

WF_LOG_LEVEL_FUNCTION(debug)
WF_LOG_LEVEL_FUNCTION(info)
WF_LOG_LEVEL_FUNCTION(notice)
WF_LOG_LEVEL_FUNCTION(warning)
WF_LOG_LEVEL_FUNCTION(error)

#undef WF_LOG_LEVEL_FUNCTION

} // namespace wf::log
