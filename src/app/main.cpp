#include "app/app_delegate.h"
#include "app/application_identity.h"
#include "app/command_line.h"
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "gui/app_window.h"
#include "platform/linux/tesseract_text_recognizer.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Wrenfold reads the clipboard, watches the active window and pastes through X11. In a Wayland
// session that works through XWayland, for programs that run on it and for the clipboard the
// compositor shares with it, so the xcb platform is forced there (Qt would otherwise pick
// Wayland and capture nothing). Without any X display it ends at once with a clear message
// instead of failing deep in X code. nullopt: go on; else the exit code.
std::optional<int> chooseDisplay()
{
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    const bool wayland
        = isSet("WAYLAND_DISPLAY") || (sessionType && std::string_view(sessionType) == "wayland");
    if (!isSet("DISPLAY")) {
        std::cerr << "wrenfold: "
                  << wf::L10n::lookup(wayland ? "app.noDisplayWayland" : "app.noDisplay") << '\n';
        return wf::cli::exitNoDisplay;
    }
    if (wayland) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        wf::log::notice(
            "Wayland session: running through XWayland; copies in X11 programs and "
            "what the compositor shares with XWayland are recorded, but holding Ctrl+V, "
            "the hotkey and pasting do not reach native Wayland windows yet");
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // glibc serves blocks above the mmap threshold from their own mappings, which go back to the
    // system when freed. Left alone, it raises that threshold to the size of each such block that
    // is freed (up to 32 MiB), so after one large copy every later multi-megabyte text, image or
    // history file buffer comes from the heap, and a heap does not shrink below its highest live
    // block: the memory of a removed entry stayed with the process. A fixed threshold keeps large
    // blocks returnable; 512 KiB is well above the many small blocks of Qt and the history (which
    // would pay a system call each) and below a screenshot or a long text.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    // A child that recognises text for the running application (TesseractTextRecognizer): no
    // Qt, no display, only the engine.
    if (argc == 4 && argv[1] == wf::TesseractTextRecognizer::kChildArgument)
        return wf::TesseractTextRecognizer::serveChild(STDIN_FILENO, argv[2], argv[3]);
    // Commands are handled before any Qt application exists, so the offline ones work without
    // a display.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto code
        = wf::cli::dispatch(wf::cli::commands(), args, std::cin, std::cout, std::cerr))
        return *code;

    if (const auto code = chooseDisplay())
        return *code;

    QApplication app(argc, argv);
    wf::setApplicationIdentity();
    wf::prepareWindowStyle();

    wf::AppDelegate delegate;
    switch (delegate.start()) {
    case wf::AppDelegate::StartResult::alreadyRunning:
        std::cout << "Wrenfold is already running.\n";
        return wf::cli::exitOk;
    case wf::AppDelegate::StartResult::moved:
        return wf::cli::exitOk;
    case wf::AppDelegate::StartResult::started:
        break;
    }
    return QApplication::exec();
}
