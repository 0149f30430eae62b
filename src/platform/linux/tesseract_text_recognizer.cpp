#include "platform/linux/tesseract_text_recognizer.h"

#include "core/base/unicode_text.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <leptonica/allheaders.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>
#include <utility>

namespace wf {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> interfaceLanguages { {
    { "en", "eng" },
    { "ja", "jpn" },
    { "zh", "chi_tra" }, // the interface offers Traditional Chinese only
    { "ko", "kor" },
    { "de", "deu" },
    { "fr", "fra" },
    { "es", "spa" },
} };

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Screenshots carry transparency; Tesseract would read fully transparent pixels by their
// (often black) colour. Flatten onto white and drop colour, which the engine does not use.
PixPtr decode(const Bytes& png)
{
    PixPtr pix(pixReadMem(png.data(), png.size()));
    if (!pix)
        return nullptr;
    if (pixGetSpp(pix.get()) == 4) {
        PixPtr flat(pixAlphaBlendUniform(pix.get(), 0xffffff00));
        if (!flat)
            return nullptr;
        pix = std::move(flat);
    }
    PixPtr gray(pixConvertTo8(pix.get(), 0));
    return gray ? std::move(gray) : std::move(pix);
}

std::optional<std::string> recognizeImage(
    tesseract::TessBaseAPI& api, Bytes png, const std::atomic<bool>& stop)
{
    PixPtr pix = decode(png);
    // The decoded image is all that is needed from here on.
    Bytes().swap(png);
    if (!pix)
        return std::nullopt;
    api.SetImage(pix.get());
    // Clipboard images rarely say their resolution; screen text is about 96 dpi.
    if (pixGetXRes(pix.get()) <= 0)
        api.SetSourceResolution(96);
    std::vector<std::string> lines;
    // Lets the destructor end a long recognition instead of waiting for it.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel
        = [](void* flag, int) { return static_cast<const std::atomic<bool>*>(flag)->load(); };
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&stop);
    if (api.Recognize(&monitor) == 0 && !stop) {
        std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
        if (iterator) {
            do {
                std::unique_ptr<char[]> line(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (line)
                    lines.emplace_back(line.get());
            } while (iterator->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api.Clear();
    return TesseractTextRecognizer::joinLines(lines);
}

std::string defaultDataPath()
{
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(
    MainQueue& mainQueue, std::string languages, std::string dataPath)
    : m_mainQueue(mainQueue)
    , m_languages(std::move(languages))
    , m_dataPath(std::move(dataPath))
{
    m_worker = std::thread([this] { run(); });
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    *m_alive = false;
    m_stopRequested = true;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_one();
    m_worker.join();
}

void TesseractTextRecognizer::recognize(Bytes png, Completion completion)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({ std::move(png), std::move(completion) });
    }
    m_wake.notify_one();
}

void TesseractTextRecognizer::run()
{
    // Recognition is background work: let everything the user waits for go first.
    // Leptonica reports undecodable data on standard error; here that is an ordinary outcome.
    setMsgSeverity(L_SEVERITY_NONE);
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);

    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool initFailed = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
            // The models take tens of megabytes: kept while images come in a row, given back
            // (with what recognition left in this thread's heap) once none has come for a while.
            if (api && !m_wake.wait_for(lock, kUnloadAfter, ready)) {
                lock.unlock();
                api->End();
                api.reset();
                malloc_trim(0);
                lock.lock();
            }
            m_wake.wait(lock, ready);
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }

        // Loading the models takes a while and memory; do it only once an image comes.
        if (!api && !initFailed)
            api = loadEngine(initFailed);

        std::optional<std::string> result;
        if (api)
            result = recognizeImage(*api, std::move(job.png), m_stopRequested);
        else
            Bytes().swap(job.png);

        m_mainQueue.async([alive = m_alive, completion = std::move(job.completion),
                              result = std::move(result)]() mutable {
            if (*alive)
                completion(std::move(result));
        });
    }
}

std::unique_ptr<tesseract::TessBaseAPI> TesseractTextRecognizer::loadEngine(bool& failed) const
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const bool loaded = !m_languages.empty()
        && api->Init(m_dataPath.empty() ? nullptr : m_dataPath.c_str(), m_languages.c_str(),
               tesseract::OEM_LSTM_ONLY)
            == 0;
    if (!loaded) {
        failed = true;
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Tesseract writes warnings on standard error; they mean nothing to the user.
    api->SetVariable("debug_file", "/dev/null");
    return api;
}

std::optional<std::string> TesseractTextRecognizer::joinLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const auto& raw : lines) {
        const std::string line = text::trim(raw, text::CharSet::whitespaceAndNewlines);
        if (line.empty())
            continue;
        if (!joined.empty())
            joined += '\n';
        joined += line;
    }
    if (joined.empty())
        return std::nullopt;
    if (text::hasMoreGraphemesThan(joined, maxTextLength))
        joined = text::graphemePrefix(joined, maxTextLength);
    return joined;
}

std::vector<std::string> TesseractTextRecognizer::installedLanguages(const std::string& dataPath)
{
    const std::filesystem::path folder = dataPath.empty() ? defaultDataPath() : dataPath;
    std::vector<std::string> installed;
    for (const auto& [prefix, code] : interfaceLanguages) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / (std::string(code) + ".traineddata"), error))
            installed.emplace_back(code);
    }
    return installed;
}

std::string TesseractTextRecognizer::languagesFor(
    std::string_view interfaceLanguage, const std::vector<std::string>& installed)
{
    const auto isInstalled = [&](std::string_view code) {
        for (const auto& candidate : installed)
            if (candidate == code)
                return true;
        return false;
    };
    const std::string_view base
        = interfaceLanguage.substr(0, interfaceLanguage.find_first_of("-_"));

    std::string languages;
    const auto add = [&](std::string_view code) {
        if (!isInstalled(code))
            return;
        if (!languages.empty())
            languages += '+';
        languages += code;
    };
    for (const auto& [prefix, code] : interfaceLanguages)
        if (prefix == base && code != "eng")
            add(code);
    add("eng");
    return languages;
}

} // namespace wf
