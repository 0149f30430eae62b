/*
 * Keeps settings as a JSON object in memory and mirrors them to a file. Reads decode a member from
 * memory under the mutex and do not touch the disk. A write takes the folder lock, adopts the
 * file's current version, changes one member, saves the whole object and then emits the signal.
 * The file stamp ties this together: it is recorded after each read and each save, so a differing
 * stamp means that somebody else changed the file.
 */
#include "core/config/json_file_defaults.h"

#include "core/base/base64.h"
#include "core/base/file_reading.h"
#include "core/base/xdg_dirs.h"
#include "core/config/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kDataMember = "$data";
constexpr mode_t kFileMode = 0600;

// Outside changes are seen within a second: a 900 ms poll that may slip by 100 ms.
constexpr Duration kPollInterval { 900 };
constexpr Duration kPollTolerance { 100 };
// A settings file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Turns a JSON member into a typed value, or nullopt for null, arrays, other objects and numbers
// that do not fit. value() reports such a member like an absent key, while the member itself stays
// in m_members and is saved again.
std::optional<DefaultsValue> decode(const json& member)
{
    switch (member.type()) {
    case json::value_t::boolean:
        return member.get<bool>();
    case json::value_t::number_integer:
        return member.get<std::int64_t>();
    // The parser gives non-negative integers this type, so a plain 5 in the file arrives here.
    // Values above the int64 maximum are refused rather than wrapped to negative ones.
    case json::value_t::number_unsigned: {
        const auto v = member.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    case json::value_t::number_float:
        return member.get<double>();
    case json::value_t::string:
        return member.get<std::string>();
    case json::value_t::object: {
        const auto it = member.find(kDataMember);
        // Exactly one member is required, so an object that merely contains the data member among
        // others is not taken for binary data.
        if (member.size() != 1 || it == member.end() || !it->is_string())
            return std::nullopt;
        if (auto bytes = base64::decode(it->get_ref<const std::string&>()))
            return Bytes(std::move(*bytes));
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

json encode(const DefaultsValue& value)
{
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Bytes>)
                return json { { kDataMember, base64::encode(v) } };
            else
                return json(v);
        },
        value);
}

std::string utcStamp(TimePoint time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    // The stamp takes 16 characters and a terminator, so it fits.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

} // namespace

JsonFileDefaults::JsonFileDefaults(
    fs::path path, MainQueue& queue, const Clock& clock, OutsideChanges outsideChanges)
    : m_path(std::move(path))
    , m_clock(clock)
{
    // Read before the poll starts, so the first check compares against a known stamp. The result
    // is dropped because nobody can be connected to the signal yet.
    adopt(readFile());
    if (outsideChanges == OutsideChanges::poll)
        m_poll = queue.every(kPollInterval, kPollTolerance, [this] { reloadIfChanged(); });
}

JsonFileDefaults::~JsonFileDefaults()
{
    // The poll's callback holds this, so it must not run once the members are being destroyed.
    m_poll.cancel();
}

fs::path JsonFileDefaults::defaultPath(const char* xdgConfigHome, const char* home)
{
    // Stands in for the environment with just the two arguments; any other name counts as unset.
    const auto environment = [&](const std::string& name) -> std::optional<std::string> {
        const char* value = name == "XDG_CONFIG_HOME" ? xdgConfigHome
            : name == "HOME"                          ? home
                                                      : nullptr;
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
    return xdg::applicationConfigFolder(environment) / "defaults.json";
}

fs::path JsonFileDefaults::defaultPath()
{
    return xdg::applicationConfigFolder() / "defaults.json";
}

std::optional<DefaultsValue> JsonFileDefaults::value(const std::string& key) const
{
    // Held through decode() as well, because the iterator points into m_members, which a write on
    // the main thread may change.
    std::lock_guard lock(m_mutex);
    const auto it = m_members.find(key);
    if (it == m_members.end())
        return std::nullopt;
    return decode(*it);
}

void JsonFileDefaults::setValue(const std::string& key, DefaultsValue value)
{
    {
        // Take in an outside edit made since the last poll instead of overwriting it; the
        // windows' process writes the same file, under the same lock.
        const FolderLock folder(lockedFolder());
        // The result is not needed, since the signal is emitted below in any case. With an
        // unreadable file the members in memory stay, so the new file holds the values last read
        // plus this one.
        adopt(readFile());
        {
            // This inner block must end before write(), which takes the same non-recursive mutex
            // again.
            std::lock_guard lock(m_mutex);
            m_members[key] = encode(value);
        }
        write();
    }
    // Emitted after both locks are released, so a listener may read the store or write to it from
    // its handler.
    changed.emit();
}

void JsonFileDefaults::remove(const std::string& key)
{
    {
        const FolderLock folder(lockedFolder());
        adopt(readFile());
        {
            std::lock_guard lock(m_mutex);
            m_members.erase(key);
        }
        write();
    }
    changed.emit();
}

std::filesystem::path JsonFileDefaults::lockedFolder() const
{
    // A failure is passed over here because write() tries again and logs it.
    std::error_code ignored;
    fs::create_directories(m_path.parent_path(), ignored);
    return m_path.parent_path();
}

bool JsonFileDefaults::reloadIfChanged()
{
    // Two absent stamps are equal as well, so a file that still does not exist counts as
    // unchanged.
    if (fileStamp(m_path) == m_stamp)
        return false;
    if (!adopt(readFile()))
        return false;
    changed.emit();
    return true;
}

JsonFileDefaults::Snapshot JsonFileDefaults::readFile() const
{
    // A missing file gives no stamp and an empty object, so deleting the file while the program
    // runs makes every key absent.
    Snapshot snapshot;
    const auto file = readRegularFile(m_path, kMaxFileBytes);
    if (file.status == FileContents<std::string>::Status::missing)
        return snapshot;
    // The stamp of the very version that is read, so a change during the read is seen next time.
    snapshot.stamp = file.info.st_ino != 0 ? fileStamp(file.info) : fileStamp(m_path);
    if (!file.ok()) {
        snapshot.unreadable = true;
        return snapshot;
    }
    const std::string& text = file.bytes;
    // With exceptions turned off, bad text comes back as a discarded value, which is tested next.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        snapshot.unreadable = true;
    else
        snapshot.members = std::move(parsed);
    return snapshot;
}

bool JsonFileDefaults::adopt(Snapshot snapshot)
{
    if (snapshot.stamp == m_stamp && snapshot.unreadable == m_unreadable)
        return false;
    // Recorded for an unreadable file too, so the poll does not read the same bad version again
    // every time.
    m_stamp = snapshot.stamp;
    if (snapshot.unreadable) {
        // A bad hand edit (a trailing comma, an emptied file) must not put every setting back to
        // its default while it lasts: "persistHistory" read as false would delete the history.
        // The values last read stay in effect until the file reads again.
        if (!m_unreadable)
            log::warning("defaults file %s cannot be read; the settings stay as they were until "
                         "it is fixed",
                m_path.c_str());
        m_unreadable = true;
        return false;
    }
    m_unreadable = false;
    std::lock_guard lock(m_mutex);
    // A file that was only touched or reformatted has a new stamp but equal members, and no change
    // is reported.
    if (snapshot.members == m_members)
        return false;
    m_members = std::move(snapshot.members);
    return true;
}

void JsonFileDefaults::setAsideUnreadableFile()
{
    fs::path aside = m_path;
    aside += ".corrupt-" + utcStamp(m_clock.now());
    // rename would replace an existing file, so a free name is sought first: the plain stamp, then
    // the stamp with -2, -3 and so on. symlink_status also counts a dangling link as taken.
    for (int n = 2; fs::exists(fs::symlink_status(aside)); ++n) {
        aside = m_path;
        aside += ".corrupt-" + utcStamp(m_clock.now()) + "-" + std::to_string(n);
    }
    if (::rename(m_path.c_str(), aside.c_str()) == 0) {
        log::notice("defaults file %s was unreadable; kept it as %s and wrote a new one",
            m_path.c_str(), aside.c_str());
    } else {
        log::warning("defaults file %s was unreadable and could not be set aside (%s); "
                     "replacing it",
            m_path.c_str(), std::strerror(errno));
    }
    // Cleared even when the rename failed, as write() goes on to replace the file either way.
    m_unreadable = false;
}

// Turns the members into text under the mutex and does the slow disk work without it, so readers
// on other threads are not held up. Must be called with the folder lock held. On failure it
// returns with m_stamp as it was: while the file on disk stays untouched, the next adopt() sees no
// change and the unsaved value survives in memory.
void JsonFileDefaults::write()
{
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        // Strings are UTF-8 by contract; a stray bad byte becomes U+FFFD in the file rather than
        // failing the whole save.
        text = m_members.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
    }
    std::error_code ec;
    fs::create_directories(m_path.parent_path(), ec);
    if (ec) {
        log::error("cannot create the folder of the defaults file %s: %s", m_path.c_str(),
            ec.message().c_str());
        return;
    }
    if (m_unreadable)
        setAsideUnreadableFile();
    if (const auto written = writeFileAtomically(m_path, text, kFileMode); !written) {
        log::error("cannot save the defaults: %s", written.error().message.c_str());
        return;
    }
    // Without this the next check would take the program's own save for an outside change.
    m_stamp = fileStamp(m_path);
}

} // namespace wf
