#pragma once

#include "core/base/main_queue.h"
#include "core/history/text_recognizing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wf {

// Text recognition with Tesseract (LSTM engine, automatic page segmentation), run in a child
// process of this program: the engine's models and working set (tens of megabytes for a
// screenshot) go back to the system the moment the child ends, and a crash or hang inside the
// engine costs one image's text, never the history. Images queue up and are recognised one at a
// time, in order, by a worker thread that talks to the child; results reach the caller through
// the MainQueue. The child is started when an image comes and ends kUnloadAfter after the last
// one; an image that takes longer than the time limit ends it at once (its result: nullopt).
//
// Each image is handed over as a sealed memory file (no copy in this process's heap), and the
// text comes back on the same socket.
class TesseractTextRecognizer final : public TextRecognizing {
public:
    // The program and leading arguments that start a recognition child; the languages and the
    // data path are added as two more arguments, and the child serves on its standard input
    // (see serveChild).
    using Command = std::vector<std::string>;

    // `languages`: Tesseract language codes joined by "+", most likely first (see languagesFor);
    // empty, or data that does not load, makes every result nullopt. `dataPath`: the tessdata
    // folder; empty for Tesseract's own default (TESSDATA_PREFIX, else the system folder).
    // `child`: how to start the child (ownChildCommand in the application). `mainQueue` must
    // outlive this object. Main thread.
    TesseractTextRecognizer(MainQueue& mainQueue, std::string languages, std::string dataPath,
        Command child, std::chrono::milliseconds timeLimit = kTimeLimit);
    // Ends the child (killing it if it is recognising) and drops the images still waiting;
    // completions not yet run never run. Main thread.
    ~TesseractTextRecognizer() override;

    void recognize(const Bytes& png, Completion completion) override;

    // This program started as a recognition child: the argument that main() hands to serveChild.
    static constexpr std::string_view kChildArgument = "--recognize-text-child";
    static Command ownChildCommand();
    // The child's whole life: recognises each image that comes on `socket` and answers with its
    // text, until the socket closes. Ends with the parent. The exit status.
    static int serveChild(int socket, const std::string& languages, const std::string& dataPath);

    // The Tesseract codes (of eng, jpn, chi_tra, kor, deu, fra, spa) whose data is installed in
    // `dataPath` (empty: the default folder). Any thread.
    static std::vector<std::string> installedLanguages(const std::string& dataPath = {});

    // The languages to recognise for an interface language ("en", "ja", "zh-Hant", "ko", "de",
    // "fr", "es"; a region or script suffix is allowed): that language first, then English, which
    // screens show everywhere. Only installed codes are kept. Loading all seven at once makes
    // every image several times slower and lets the scripts compete for the same glyphs, so
    // the set stays at two. Pure.
    static std::string languagesFor(
        std::string_view interfaceLanguage, const std::vector<std::string>& installed);

    // The recognised lines as one text: each trimmed of white space and line breaks, empty ones
    // left out, joined by "\n", cut to `maxTextLength` characters; nullopt when nothing is left.
    // Pure.
    static std::optional<std::string> joinLines(const std::vector<std::string>& lines);

    // How long a child waits for another image before it ends.
    static constexpr std::chrono::seconds kUnloadAfter { 3 };
    // The longest one image may take before its child is ended. A full screen of small text
    // takes a few seconds on a slow machine.
    static constexpr std::chrono::milliseconds kTimeLimit { 60'000 };

private:
    struct Job {
        int memoryFile = -1; // sealed, holding the PNG; owned by the job
        Completion completion;
    };
    class Child;

    void run();
    std::optional<std::string> recognizeInChild(std::unique_ptr<Child>& child, int memoryFile);

    MainQueue& m_mainQueue;
    const Command m_command;
    const std::chrono::milliseconds m_timeLimit;
    // Cleared by the destructor (on the main thread); completions check it before they run.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::mutex m_mutex; // guards m_jobs and m_stopping
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::atomic<bool> m_stopRequested { false };
    std::thread m_worker;
};

} // namespace wf
