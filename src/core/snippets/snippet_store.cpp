/*
 * Holds the snippet list in memory and mirrors it to a JSON file that other processes may also
 * write. A method that edits the list opens an `Edit`, which locks the folder and picks up foreign
 * changes, then alters `m_snippets` and calls `changed()` to save. The signal goes out only when
 * the `Edit` ends. `m_stamp` tells a foreign version of the file from the one already seen, and
 * `m_unreadableOnDisk` makes `save` move an unusable file away before writing.
 */
#include "core/snippets/snippet_store.h"

#include "core/base/atomic_file.h"
#include "core/base/file_reading.h"
#include "core/base/unicode_text.h"
#include "core/base/xdg_dirs.h"
#include "core/config/log.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <utility>

namespace wf {

namespace {

using Json = nlohmann::json;

constexpr const char* fileName = "snippet-list.json";
// The stored list grows by imports (each at most `maxImportBytes`) and edits; this bound only
// keeps something that is not a snippet file from taking the memory.
constexpr std::size_t maxStoredFileBytes = std::size_t { 256 } << 20;

// The snippets of a snippet file of version 1; nullopt for anything else.
std::optional<std::vector<Snippet>> decodeFile(const Bytes& data)
{
    // With exceptions off, a syntax error gives a discarded value, which the next check catches.
    const Json root = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto version = root.find("version");
    const auto list = root.find("snippets");
    if (version == root.end() || list == root.end() || !version->is_number_integer()
        || !list->is_array())
        return std::nullopt;
    if (*version != 1)
        return std::nullopt;
    std::vector<Snippet> snippets;
    snippets.reserve(list->size());
    // One bad item rejects the whole file, so neither a load nor an import ever takes part of a
    // list.
    for (const auto& item : *list) {
        if (!item.is_object())
            return std::nullopt;
        // Points into `root` without copying; null means the key is missing or holds another type.
        // The strings are copied when the snippet is built.
        const auto text = [&](const char* key) -> const std::string* {
            const auto it = item.find(key);
            return it != item.end() && it->is_string() ? it->get_ptr<const std::string*>()
                                                       : nullptr;
        };
        const auto* id = text("id");
        const auto* title = text("title");
        const auto* body = text("text");
        const auto* folder = text("folder");
        if (!id || !title || !body || !folder)
            return std::nullopt;
        const auto uuid = Uuid::parse(*id);
        if (!uuid)
            return std::nullopt;
        snippets.push_back({ *uuid, *title, *body, *folder });
    }
    return snippets;
}

// `indent` < 0: compact. nlohmann's objects keep their keys sorted, which the export wants.
std::string encodeFile(const std::vector<Snippet>& snippets, int indent)
{
    Json list = Json::array();
    // nlohmann turns a braced list of pairs that start with a string into an object, so each
    // snippet becomes an object and not an array of arrays.
    for (const auto& s : snippets)
        list.push_back({ { "id", s.id.text() }, { "title", s.title }, { "text", s.text },
            { "folder", s.folder } });
    const Json root = { { "version", 1 }, { "snippets", std::move(list) } };
    // Strings are UTF-8 by contract; should an invalid byte slip in, it becomes U+FFFD rather than
    // costing the user every later save.
    return root.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The epoch itself gives "19700101T000000Z". There are no colons or spaces, as the result becomes
// part of a file name.
std::string utcStamp(TimePoint time)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    gmtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

} // namespace

// One change of the list: takes the lock of the file's folder, brings the list up to the file's
// version, and after the change has been saved lets the lock go before announcing it, so that
// an observer may change the store again.
class SnippetStore::Edit {
public:
    // The lock comes before the re-read, so that no other holder of it can write between the
    // re-read and the save. A folder error is ignored here because `save` creates the folder again
    // and logs the failure. Changes found by the re-read count as pending, so they are announced
    // even if the edit itself does nothing.
    explicit Edit(SnippetStore& store)
        : m_store(store)
    {
        if (store.m_url) {
            std::error_code ignored;
            std::filesystem::create_directories(store.m_url->parent_path(), ignored);
            m_lock.emplace(store.m_url->parent_path());
        }
        m_store.m_changePending = m_store.reloadQuietly();
    }
    // The flag is cleared before the signal is sent: an observer that edits the store starts
    // another `Edit`, which uses the same flag.
    ~Edit()
    {
        m_lock.reset();
        if (std::exchange(m_store.m_changePending, false))
            m_store.m_snippetsChanged.emit();
    }
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

private:
    SnippetStore& m_store;
    std::optional<FolderLock> m_lock;
};

SnippetStore::SnippetStore(std::optional<std::filesystem::path> url, const Clock& clock)
    : m_url(std::move(url))
    , m_clock(clock)
{
    load();
}

std::filesystem::path SnippetStore::defaultURL()
{
    return defaultURL(xdg::processEnvironment());
}

std::filesystem::path SnippetStore::defaultURL(const Environment& environment)
{
    return xdg::applicationDataFolder(environment) / fileName;
}

void SnippetStore::load(bool keepListWhenUnusable)
{
    if (!keepListWhenUnusable)
        m_snippets.clear();
    if (!m_url)
        return;
    // Taken before the read: a replacement in between is then seen by the next check.
    m_stamp = fileStamp(*m_url);
    const auto file = readRegularFileBytes(*m_url, maxStoredFileBytes);
    if (file.status == FileContents<Bytes>::Status::missing) {
        m_unreadableOnDisk = false;
        if (keepListWhenUnusable)
            m_snippets.clear(); // removed by hand: the list is empty now
        return; // nothing stored yet
    }
    // From here on something is there that the next save must not destroy unless it loads.
    m_unreadableOnDisk = true;
    if (!file.ok())
        return;
    if (auto snippets = decodeFile(file.bytes)) {
        m_snippets = std::move(*snippets);
        m_unreadableOnDisk = false;
    }
}

// Equal stamps skip the read altogether. The lists are compared as well, so a file rewritten with
// the same snippets gives false and causes no signal.
bool SnippetStore::reloadQuietly()
{
    if (!m_url || fileStamp(*m_url) == m_stamp)
        return false;
    const std::vector<Snippet> before = m_snippets;
    load(/*keepListWhenUnusable=*/true);
    return m_snippets != before;
}

bool SnippetStore::reloadIfChanged()
{
    if (!reloadQuietly())
        return false;
    m_snippetsChanged.emit();
    return true;
}

Result<void> SnippetStore::setAsideUnreadableFile()
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(*m_url, error))) {
        if (error)
            return Error { "cannot reach the unreadable snippet file: " + error.message() };
        m_unreadableOnDisk = false; // removed meanwhile: nothing left to keep
        return {};
    }
    const std::string stamp = utcStamp(m_clock.now());
    std::filesystem::path target;
    // A rename would replace an existing target, so a free name is looked for first: a second file
    // set aside within the same second ends in "-2". `symlink_status` does not follow links, so a
    // dangling link also counts as taken.
    for (int n = 1;; ++n) {
        target = *m_url;
        target += ".unreadable-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, error)))
            break;
    }
    std::filesystem::rename(*m_url, target, error);
    if (error)
        return Error { "cannot set aside the unreadable snippet file: " + error.message() };
    // Reached only after the rename worked; until then the flag stays set and the next save tries
    // again.
    m_unreadableOnDisk = false;
    log::warning("snippets file was unreadable; kept as %s", target.filename().c_str());
    return {};
}

// Writes the whole list. The unusable file must be moved first, since the write would replace it.
// Failures go to the log only, and callers get no result.
void SnippetStore::save()
{
    if (!m_url)
        return;
    const auto fail
        = [](const std::string& reason) { log::error("snippets save failed: %s", reason.c_str()); };
    if (m_unreadableOnDisk) {
        if (auto setAside = setAsideUnreadableFile(); !setAside)
            return fail(setAside.error().message);
    }
    std::error_code error;
    std::filesystem::create_directories(m_url->parent_path(), error);
    if (error)
        return fail("cannot create " + m_url->parent_path().string() + ": " + error.message());
    if (auto written = writeFileAtomically(*m_url, encodeFile(m_snippets, -1)); !written)
        return fail(written.error().message);
    // Records our own write, so the next check does not take it for another process's change.
    m_stamp = fileStamp(*m_url);
}

// Needs a live `Edit`: the write relies on its lock, and the flag set here is read by its
// destructor.
void SnippetStore::changed()
{
    save();
    m_changePending = true;
}

std::vector<Snippet> SnippetStore::search(std::string_view query) const
{
    const auto needle = text::trim(query, text::CharSet::whitespaceAndNewlines);
    if (needle.empty())
        return m_snippets;
    const std::string locale = text::currentLocale();
    std::vector<Snippet> found;
    for (const auto& s : m_snippets) {
        // Each field is matched on its own, so a query cannot match across the end of the title
        // and the start of the text.
        if (text::containsIgnoringCase(s.title, needle, locale)
            || text::containsIgnoringCase(s.text, needle, locale)
            || text::containsIgnoringCase(s.folder, needle, locale))
            found.push_back(s);
    }
    return found;
}

std::vector<std::string> SnippetStore::folders() const
{
    std::vector<std::string> names;
    // The views point into `m_snippets`, which stays put during the call; views into `names` could
    // dangle when that vector grows.
    std::set<std::string_view> seen;
    for (const auto& s : m_snippets) {
        if (!s.folder.empty() && seen.insert(s.folder).second)
            names.push_back(s.folder);
    }
    const std::string locale = text::currentLocale();
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return text::compareLocalizedStandard(a, b, locale) < 0;
    });
    return names;
}

std::optional<Snippet> SnippetStore::duplicate(const Uuid& id)
{
    const Edit edit(*this);
    const auto it = std::find_if(
        m_snippets.begin(), m_snippets.end(), [&](const Snippet& s) { return s.id == id; });
    if (it == m_snippets.end())
        return std::nullopt;
    // Copied out before the insertion, which may move the elements and invalidate `it`.
    // Duplicating A in [A, B] gives [A, copy, B].
    Snippet copy = *it;
    copy.id = Uuid::random();
    m_snippets.insert(it + 1, copy);
    changed();
    return copy;
}

void SnippetStore::remove(const Uuid& id)
{
    const Edit edit(*this);
    // Takes out repeats too, as loading does not check that ids are unique.
    const auto removed = std::erase_if(m_snippets, [&](const Snippet& s) { return s.id == id; });
    if (removed > 0) {
        changed();
    } else {
        // Written without setting the flag: this call changed nothing, though changes found by the
        // re-read are still announced.
        save();
    }
}

// `snippet` must not refer into `snippets()`, because the re-read in `Edit` may replace that
// storage. A snippet that another process has removed is not brought back.
void SnippetStore::update(const Snippet& snippet)
{
    const Edit edit(*this);
    const auto it = std::find_if(
        m_snippets.begin(), m_snippets.end(), [&](const Snippet& s) { return s.id == snippet.id; });
    if (it == m_snippets.end() || *it == snippet)
        return;
    *it = snippet;
    changed();
}

Snippet SnippetStore::add()
{
    const Edit edit(*this);
    Snippet snippet { Uuid::random(), {}, {}, {} };
    m_snippets.push_back(snippet);
    changed();
    return snippet;
}

Result<std::size_t> SnippetStore::importData(const Bytes& data)
{
    if (data.size() > maxImportBytes)
        return Error { "invalidFile: larger than " + std::to_string(maxImportBytes) + " bytes" };
    auto imported = decodeFile(data);
    if (!imported)
        return Error { "invalidFile: not a snippet file of version 1" };
    // Opened only after the data has passed its checks, so a rejected import touches neither the
    // lock nor the file. The keys below are then gathered from the re-read list.
    const Edit edit(*this);
    using Key = std::tuple<std::string, std::string, std::string>;
    std::set<Key> held;
    for (const auto& s : m_snippets)
        held.emplace(s.title, s.text, s.folder);
    std::size_t added = 0;
    for (auto& s : *imported) {
        // The key is copied into the set before the strings are moved out below. A new snippet
        // listed twice is inserted once: the second `emplace` fails and `added` stays at 1.
        if (!held.emplace(s.title, s.text, s.folder).second)
            continue;
        m_snippets.push_back(
            { Uuid::random(), std::move(s.title), std::move(s.text), std::move(s.folder) });
        ++added;
    }
    if (added > 0)
        changed();
    return added;
}

// Exports the list as held in memory, without re-reading the file first.
Result<Bytes> SnippetStore::exportData() const
{
    const std::string text = encodeFile(m_snippets, 2) + "\n";
    return Bytes(text.begin(), text.end());
}

} // namespace wf
