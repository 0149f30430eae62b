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

namespace tesseract {
class TessBaseAPI;
}

namespace wf {

// Text recognition with Tesseract (LSTM engine, automatic page segmentation) on one background
// worker thread of low priority; PNG data is decoded with Leptonica. Images queue up and are
// recognised one at a time, in order. Results reach the caller through the MainQueue. The
// engine is loaded when an image comes and unloaded kUnloadAfter after the last one.
class TesseractTextRecognizer final : public TextRecognizing {
public:
    // `languages`: Tesseract language codes joined by "+", most likely first (see languagesFor);
    // empty, or data that does not load, makes every result nullopt. `dataPath`: the tessdata
    // folder; empty for Tesseract's own default (TESSDATA_PREFIX, else the system folder).
    // `mainQueue` must outlive this object. Main thread.
    TesseractTextRecognizer(MainQueue& mainQueue, std::string languages, std::string dataPath = {});
    // Stops the image being recognised, if any (Tesseract checks between words), and drops the
    // rest; completions not yet run never run. Main thread.
    ~TesseractTextRecognizer() override;

    void recognize(Bytes png, Completion completion) override;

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

    // How long the loaded engine waits for another image before it is given back.
    static constexpr std::chrono::seconds kUnloadAfter { 3 };

private:
    struct Job {
        Bytes png;
        Completion completion;
    };

    void run();
    // A loaded engine, or null (with `failed` set) when the languages' data does not load.
    std::unique_ptr<tesseract::TessBaseAPI> loadEngine(bool& failed) const;

    MainQueue& m_mainQueue;
    const std::string m_languages;
    const std::string m_dataPath;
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
