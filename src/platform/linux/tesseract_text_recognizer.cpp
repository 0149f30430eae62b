#include "platform/linux/tesseract_text_recognizer.h"

#include "core/base/unicode_text.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <leptonica/allheaders.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>
#include <utility>

extern char** environ;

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

// A file descriptor owned by one object.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd)
        : m_fd(fd)
    { }
    OwnedFd(OwnedFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    OwnedFd& operator=(OwnedFd&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~OwnedFd() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Larger memory files are refused by the child: more than any clipboard image is allowed to be.
constexpr off_t maxImageBytes = off_t { 256 } << 20;
// Longest answer accepted from the child, in bytes (5000 characters of several code points).
constexpr std::uint32_t maxAnswerBytes = 1u << 20;
// The answer's length field when there is no text.
constexpr std::uint32_t noText = 0xffffffffu;

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The PNG in a sealed memory file: the child maps it, and nothing of it stays in this process's
// heap while the image waits for its turn.
OwnedFd sealedMemoryFile(const Bytes& png)
{
    OwnedFd file(::memfd_create("wrenfold-ocr-image", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file)
        return {};
    const std::uint8_t* data = png.data();
    std::size_t left = png.size();
    while (left > 0) {
        const ssize_t written = ::write(file.get(), data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return {};
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL)
        != 0)
        return {};
    return file;
}

// ---- The child: Tesseract on one image at a time ----

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Screenshots carry transparency; Tesseract would read fully transparent pixels by their
// (often black) colour. Flatten onto white and drop colour, which the engine does not use.
PixPtr decode(const std::uint8_t* png, std::size_t size)
{
    PixPtr pix(pixReadMem(png, size));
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

// The image of a memory file the parent sent, decoded straight from its pages.
PixPtr decodeMemoryFile(int fd)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0 || status.st_size <= 0 || status.st_size > maxImageBytes)
        return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    PixPtr pix = decode(static_cast<const std::uint8_t*>(mapped), size);
    ::munmap(mapped, size);
    return pix;
}

std::optional<std::string> recognizeImage(tesseract::TessBaseAPI& api, const Pix& image)
{
    Pix* pix = const_cast<Pix*>(&image);
    api.SetImage(pix);
    // Clipboard images rarely say their resolution; screen text is about 96 dpi.
    if (pixGetXRes(pix) <= 0)
        api.SetSourceResolution(96);
    std::vector<std::string> lines;
    if (api.Recognize(nullptr) == 0) {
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

std::unique_ptr<tesseract::TessBaseAPI> loadEngine(
    const std::string& languages, const std::string& dataPath)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const bool loaded = !languages.empty()
        && api->Init(dataPath.empty() ? nullptr : dataPath.c_str(), languages.c_str(),
               tesseract::OEM_LSTM_ONLY)
            == 0;
    if (!loaded)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Tesseract writes warnings on standard error; they mean nothing to the user.
    api->SetVariable("debug_file", "/dev/null");
    return api;
}

// Waits for the next image. False when the parent closed the socket (or it failed); `file`
// stays empty for a message that carries none.
bool receiveMemoryFile(int socket, OwnedFd& file)
{
    char tag = 0;
    iovec data { &tag, 1 };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t received = 0;
    do
        received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    if (received <= 0)
        return false;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof(fd));
        file.reset(fd);
    }
    return true;
}

bool sendAnswer(int socket, const std::optional<std::string>& text)
{
    std::string message(4, '\0');
    const std::uint32_t length
        = text && text->size() < maxAnswerBytes ? static_cast<std::uint32_t>(text->size()) : noText;
    std::memcpy(message.data(), &length, sizeof(length));
    if (length != noText)
        message += *text;
    return writeAll(socket, reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
}

std::string defaultDataPath()
{
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

} // namespace

// ---- The parent's side of one child ----

class TesseractTextRecognizer::Child {
public:
    // Starts `command`, its standard input one end of a socket pair; null when it cannot start.
    static std::unique_ptr<Child> start(const Command& command)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return nullptr;
        OwnedFd ours(ends[0]);
        OwnedFd theirs(ends[1]);
        std::vector<char*> argv;
        for (const auto& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // One thread: recognition is background work, and Tesseract's OpenMP threads spend
        // much of their time spinning (about a tenth more CPU for the same image). libgomp reads
        // this when the program loads, so it goes into the environment, not a call.
        static constexpr std::string_view threadLimit = "OMP_THREAD_LIMIT=";
        const std::string limit = std::string(threadLimit) + "1";
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with(threadLimit))
                environment.push_back(*variable);
        environment.push_back(const_cast<char*>(limit.c_str()));
        environment.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        // Signals this thread blocks (the application watches some through a descriptor) must
        // reach the child as usual.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int failed
            = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            return nullptr;
        return std::unique_ptr<Child>(new Child(pid, std::move(ours)));
    }

    // Ends the child at once, whatever it is doing.
    ~Child()
    {
        m_socket.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
    }

    // Hands the image over; false when the child is gone.
    bool send(int memoryFile)
    {
        char tag = 'i';
        iovec data { &tag, 1 };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
        msghdr message {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &memoryFile, sizeof(int));
        ssize_t sent = 0;
        do
            sent = ::sendmsg(m_socket.get(), &message, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent == 1;
    }

    // The child's answer to the image sent; nullopt when it ended, broke the protocol, missed
    // `deadline`, or `stop` was set meanwhile.
    std::optional<std::optional<std::string>> answer(
        std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop)
    {
        std::uint32_t length = 0;
        if (!receive(&length, sizeof(length), deadline, stop))
            return std::nullopt;
        if (length == noText)
            return std::optional<std::string>();
        if (length > maxAnswerBytes)
            return std::nullopt;
        std::string text(length, '\0');
        if (!receive(text.data(), length, deadline, stop))
            return std::nullopt;
        return std::optional<std::string>(std::move(text));
    }

    // Lets the child end by itself (it sees the socket close), killing it if it does not.
    void finish()
    {
        m_socket.reset();
        for (int i = 0; i < 200 && m_pid > 0; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                m_pid = 0;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    Child(pid_t pid, OwnedFd socket)
        : m_pid(pid)
        , m_socket(std::move(socket))
    { }

    bool receive(void* out, std::size_t size, std::chrono::steady_clock::time_point deadline,
        const std::atomic<bool>& stop)
    {
        auto* bytes = static_cast<char*>(out);
        while (size > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stop)
                return false;
            // In short slices, so that a stop request is seen soon.
            pollfd ready { m_socket.get(), POLLIN, 0 };
            const int polled
                = ::poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 100)));
            if (polled <= 0) {
                if (polled < 0 && errno != EINTR)
                    return false;
                continue;
            }
            const ssize_t got = ::recv(m_socket.get(), bytes, size, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    void reap()
    {
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
        m_pid = 0;
    }

    pid_t m_pid = 0;
    OwnedFd m_socket;
};

TesseractTextRecognizer::TesseractTextRecognizer(MainQueue& mainQueue, std::string languages,
    std::string dataPath, Command child, std::chrono::milliseconds timeLimit)
    : m_mainQueue(mainQueue)
    , m_command([&] {
        child.push_back(std::move(languages));
        child.push_back(std::move(dataPath));
        return std::move(child);
    }())
    , m_timeLimit(timeLimit)
{
    m_worker = std::thread([this] { run(); });
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    *m_alive = false;
    m_stopRequested = true;
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_one();
    m_worker.join();
    for (const auto& job : dropped)
        if (job.memoryFile >= 0)
            ::close(job.memoryFile);
}

void TesseractTextRecognizer::recognize(const Bytes& png, Completion completion)
{
    // An image that cannot be handed over (no memory file to be had) has no text.
    OwnedFd file = png.empty() ? OwnedFd() : sealedMemoryFile(png);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({ file.release(), std::move(completion) });
    }
    m_wake.notify_one();
}

TesseractTextRecognizer::Command TesseractTextRecognizer::ownChildCommand()
{
    // This very program, even when its file was replaced by an update while it runs.
    return { "/proc/self/exe", std::string(kChildArgument) };
}

void TesseractTextRecognizer::run()
{
    std::unique_ptr<Child> child;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
            // The child's engine takes tens of megabytes: kept while images come in a row,
            // given back (the whole process) once none has come for a while.
            if (child && !m_wake.wait_for(lock, kUnloadAfter, ready)) {
                lock.unlock();
                child->finish();
                child.reset();
                lock.lock();
            }
            m_wake.wait(lock, ready);
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        OwnedFd file(job.memoryFile);
        std::optional<std::string> result;
        if (file)
            result = recognizeInChild(child, file.get());
        file.reset();

        m_mainQueue.async([alive = m_alive, completion = std::move(job.completion),
                              result = std::move(result)]() mutable {
            if (*alive)
                completion(std::move(result));
        });
    }
}

std::optional<std::string> TesseractTextRecognizer::recognizeInChild(
    std::unique_ptr<Child>& child, int memoryFile)
{
    if (!child)
        child = Child::start(m_command);
    if (!child)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
    std::optional<std::optional<std::string>> answer;
    if (child->send(memoryFile))
        answer = child->answer(deadline, m_stopRequested);
    if (!answer) {
        // Crashed, hung or asked to stop: this image has no text; the next starts a new child.
        child.reset();
        return std::nullopt;
    }
    return std::move(*answer);
}

int TesseractTextRecognizer::serveChild(
    int socket, const std::string& languages, const std::string& dataPath)
{
    // Nothing to serve once the parent is gone; and background work lets everything the user
    // waits for go first.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, "wrenfold-ocr");
    ::setpriority(PRIO_PROCESS, 0, 10);
    // Leptonica reports undecodable data on standard error; here that is an ordinary outcome.
    setMsgSeverity(L_SEVERITY_NONE);

    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool loadFailed = false;
    for (;;) {
        OwnedFd file;
        if (!receiveMemoryFile(socket, file))
            return 0;
        PixPtr pix = file ? decodeMemoryFile(file.get()) : nullptr;
        file.reset();
        std::optional<std::string> text;
        if (pix && !api && !loadFailed) {
            // Loading the models takes a while and memory; done only once an image comes.
            api = loadEngine(languages, dataPath);
            loadFailed = !api;
        }
        if (pix && api)
            text = recognizeImage(*api, *pix);
        if (!sendAnswer(socket, text))
            return 0;
    }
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
