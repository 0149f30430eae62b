#include "platform/linux/x11_selection_reader.h"

#include "core/config/log.h"
#include "platform/linux/x11_pasteboard.h"
#include "platform/linux/xcb_support.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace wf {

namespace {

using Clock = std::chrono::steady_clock;

// Targets that belong to the selection protocol rather than to the offer.
constexpr std::array<std::string_view, 7> kProtocolTargets = { "TARGETS", "MULTIPLE", "TIMESTAMP",
    "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY" };
constexpr std::array<std::string_view, 4> kTextTargets
    = { "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT" };

template <class Range, class T> bool contains(const Range& range, const T& value)
{
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

template <class T> using XcbPtr = xcb::Reply<T>;

} // namespace

struct X11SelectionReader::Connection {
    xcb::Connection display;
    xcb_connection_t* c = display.get();
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, incr = XCB_ATOM_NONE;
    // Two properties used in turn: a late answer to an abandoned request names the other one and
    // is not taken for the answer to the next.
    std::array<xcb_atom_t, 2> properties { XCB_ATOM_NONE, XCB_ATOM_NONE };
    std::size_t nextProperty = 0;
    // Wakes a wait when a request is abandoned or the reader stops.
    int wakeFd = -1;
    std::map<xcb_atom_t, std::string> atomNames;

    ~Connection()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    bool open()
    {
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0 || !display.ok())
            return false;
        window = xcb::createHelperWindow(display, kWindowName, XCB_EVENT_MASK_PROPERTY_CHANGE);
        const auto atoms = xcb::intern(
            c, { "CLIPBOARD", "TARGETS", "INCR", "WRENFOLD_SELECTION_0", "WRENFOLD_SELECTION_1" });
        clipboard = atoms[0];
        targets = atoms[1];
        incr = atoms[2];
        properties = { atoms[3], atoms[4] };
        return !xcb_connection_has_error(c)
            && std::none_of(atoms.begin(), atoms.end(), [](xcb_atom_t a) { return a == 0; });
    }

    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    // The names of `atoms` with their atoms, asked for together (one round trip for all that are
    // not known yet). An atom the server does not know (a broken owner's list) is left out.
    std::vector<std::pair<std::string, xcb_atom_t>> names(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
        for (const xcb_atom_t atom : atoms) {
            if (!atomNames.contains(atom))
                asked.emplace_back(atom, xcb_get_atom_name(c, atom));
        }
        for (const auto& [atom, cookie] : asked) {
            XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookie, nullptr));
            if (reply) {
                atomNames[atom] = std::string(xcb_get_atom_name_name(reply.get()),
                    static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
            }
        }
        std::vector<std::pair<std::string, xcb_atom_t>> out;
        for (const xcb_atom_t atom : atoms) {
            if (const auto it = atomNames.find(atom); it != atomNames.end())
                out.emplace_back(it->second, atom);
        }
        return out;
    }
};

namespace {

enum class Fetch { ok, refused, failed, tooLarge };

ClipboardSnapshot lostConnection()
{
    ClipboardSnapshot snapshot;
    snapshot.connectionLost = true;
    return snapshot;
}

} // namespace

X11SelectionReader::X11SelectionReader(Delivery deliver)
    : m_deliver(std::move(deliver))
    , m_connection(std::make_unique<Connection>())
{
    if (!m_connection->open()) {
        log::warning("clipboard reader: no X connection of its own; reading on the main thread");
        m_connection.reset();
    }
    m_thread = std::thread([this] { run(); });
}

X11SelectionReader::~X11SelectionReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
    }
    m_latest = UINT64_MAX;
    if (m_connection)
        m_connection->wake();
    m_wake.notify_all();
    m_thread.join();
}

bool X11SelectionReader::isConnected() const
{
    return m_connection != nullptr;
}

void X11SelectionReader::request(
    std::uint64_t generation, std::vector<PasteboardType> wanted, std::size_t maxBytes)
{
    {
        std::lock_guard lock(m_mutex);
        // Before the job is visible: a worker that takes it must not find it abandoned already.
        m_latest = generation;
        m_pending = Job { generation, std::move(wanted), std::min(maxBytes, kMaxBytes) };
    }
    if (m_connection)
        m_connection->wake();
    m_wake.notify_all();
}

void X11SelectionReader::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.reset();
    }
    // Generations only grow: one past the newest abandons whatever runs.
    m_latest = m_latest.load() + 1;
    if (m_connection)
        m_connection->wake();
}

bool X11SelectionReader::abandoned(std::uint64_t generation) const
{
    return m_latest.load() != generation;
}

void X11SelectionReader::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            job = std::move(*m_pending);
            m_pending.reset();
        }
        if (m_connection) {
            // A wake-up meant for an earlier job must not cut this one short.
            uint64_t count = 0;
            [[maybe_unused]] const auto drained
                = ::read(m_connection->wakeFd, &count, sizeof count);
        }
        if (abandoned(job.generation))
            continue;
        ClipboardSnapshot snapshot = read(job);
        if (!abandoned(job.generation))
            m_deliver(job.generation, std::move(snapshot));
    }
}

ClipboardSnapshot X11SelectionReader::read(const Job& job)
{
    ClipboardSnapshot snapshot;
    if (!m_connection) {
        snapshot.unresponsive = true;
        return snapshot;
    }
    Connection& x = *m_connection;
    xcb_connection_t* c = x.c;

    // Waits for the first event that `match` accepts; other events are dropped (only this
    // reader's own window sends any). Null on timeout, abandonment or a broken connection.
    auto waitFor = [&](const std::function<bool(const xcb_generic_event_t*)>& match)
        -> XcbPtr<xcb_generic_event_t> {
        xcb_flush(c);
        const auto deadline = Clock::now() + kAnswerTimeout;
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
                XcbPtr<xcb_generic_event_t> event(raw);
                if (match(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(c) || abandoned(job.generation))
                return nullptr;
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return nullptr;
            std::array<pollfd, 2> fds { { { xcb_get_file_descriptor(c), POLLIN, 0 },
                { x.wakeFd, POLLIN, 0 } } };
            ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        }
    };

    // One representation of at most `limit` bytes. INCR transfers are put together piece by
    // piece; every piece must come within the answer timeout. Over the limit, `tooLarge` says how
    // much there is (at least).
    std::size_t tooLarge = 0;
    auto fetch = [&](xcb_atom_t target, std::string& out, std::size_t limit) -> Fetch {
        out.clear();
        const xcb_atom_t property = x.properties[x.nextProperty++ % x.properties.size()];
        xcb_delete_property(c, x.window, property);
        xcb_convert_selection(c, x.window, x.clipboard, target, property, XCB_CURRENT_TIME);
        auto notified = waitFor([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return n->requestor == x.window && n->target == target
                && (n->property == property || n->property == XCB_ATOM_NONE);
        });
        if (!notified)
            return Fetch::failed;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property
            == XCB_ATOM_NONE)
            return Fetch::refused;
        // Reads (and deletes, when it was read whole) at most `words` 32-bit units.
        auto getProperty = [&](std::uint32_t words = UINT32_MAX / 4) {
            return XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(c,
                xcb_get_property(c, 1, x.window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                nullptr));
        };
        // One unit more than the limit: whatever is left over after it is too much.
        auto reply = getProperty(
            static_cast<std::uint32_t>(std::min<std::size_t>(limit / 4 + 1, UINT32_MAX / 4)));
        if (!reply)
            return Fetch::failed;
        const auto valueLength
            = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        if (reply->type != x.incr) {
            if (reply->bytes_after > 0 || valueLength > limit) {
                // Left in the server rather than copied here; the owner is done with it.
                xcb_delete_property(c, x.window, property);
                tooLarge = std::max(tooLarge, valueLength + reply->bytes_after);
                return Fetch::tooLarge;
            }
            out.assign(static_cast<const char*>(xcb_get_property_value(reply.get())), valueLength);
            return Fetch::ok;
        }
        // The INCR property holds a lower bound of the size; deleting it (done by the read
        // above) asks for the first piece.
        if (valueLength >= 4) {
            uint32_t announced = 0;
            std::memcpy(&announced, xcb_get_property_value(reply.get()), sizeof announced);
            if (announced > limit) {
                // Not one piece is asked for: the owner gives up on its own after its timeout.
                tooLarge = std::max<std::size_t>(tooLarge, announced);
                return Fetch::tooLarge;
            }
            out.reserve(announced);
        }
        for (;;) {
            auto piece = waitFor([&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return p->window == x.window && p->atom == property
                    && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece)
                return Fetch::failed;
            reply = getProperty();
            if (!reply)
                return Fetch::failed;
            if (reply->type == XCB_ATOM_NONE)
                continue; // not there yet
            const auto length
                = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
            if (length == 0)
                return Fetch::ok; // a piece of nothing ends the transfer
            if (out.size() + length > limit) {
                tooLarge = std::max(tooLarge, out.size() + length);
                out.clear();
                out.shrink_to_fit();
                return Fetch::tooLarge;
            }
            out.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        }
    };

    // The targets.
    std::string raw;
    switch (fetch(x.targets, raw, kMaxBytes)) {
    case Fetch::ok:
        break;
    case Fetch::tooLarge: // a list of atoms beyond any size the server allows: a broken owner
    case Fetch::refused: // nobody owns the clipboard (its owner quit), or an empty offer
        snapshot.covered = job.wanted;
        return snapshot;
    case Fetch::failed:
        if (xcb_connection_has_error(c))
            return lostConnection();
        snapshot.unresponsive = true;
        snapshot.covered = job.wanted;
        return snapshot;
    }
    std::vector<xcb_atom_t> atoms(raw.size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), raw.data(), atoms.size() * sizeof(xcb_atom_t));
    std::map<std::string, xcb_atom_t> byName;
    for (const auto& [name, atom] : x.names(atoms)) {
        byName.emplace(name, atom);
        if (!contains(kProtocolTargets, name)
            && std::find(snapshot.types.begin(), snapshot.types.end(), name)
                == snapshot.types.end())
            snapshot.types.push_back(name);
    }
    const auto offered = [&](std::string_view name) { return byName.contains(std::string(name)); };
    if (!offered(mime::kText) && std::any_of(kTextTargets.begin(), kTextTargets.end(), offered))
        snapshot.types.emplace_back(mime::kText);
    if (!offered(mime::kUriList) && offered(mime::kMozUrl))
        snapshot.types.emplace_back(mime::kUriList);

    // Reads one target by name; after a failed answer nothing more is asked of the owner.
    bool alive = true;
    auto get = [&](std::string_view name) -> std::optional<std::string> {
        const auto it = byName.find(std::string(name));
        if (!alive || it == byName.end())
            return std::nullopt;
        std::string bytes;
        switch (fetch(it->second, bytes, job.maxBytes)) {
        case Fetch::ok:
            return bytes;
        case Fetch::refused:
            return std::nullopt;
        case Fetch::tooLarge:
            // The owner answers well; only this representation is left out.
            snapshot.oversizedBytes = tooLarge;
            return std::nullopt;
        case Fetch::failed:
            alive = false;
            snapshot.unresponsive = true;
            return std::nullopt;
        }
        return std::nullopt;
    };
    const auto view = [](const std::string& bytes) {
        return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    };
    const auto toBytes = [](const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); };

    for (const char* marker : kMarkerTypes) {
        if (offered(marker)) {
            snapshot.withheld = true;
            return snapshot;
        }
    }
    if (const auto hint = get(mime::kPasswordManagerHint);
        hint && x11mime::isSecretHint(view(*hint))) {
        snapshot.types.emplace_back(kConcealedType);
        snapshot.withheld = true;
        return snapshot;
    }

    const auto wanted = [&](PasteboardType type) { return contains(job.wanted, type) && alive; };
    std::optional<std::string> uriList;
    if (wanted(PasteboardType::fileURL) || wanted(PasteboardType::url))
        uriList = get(mime::kUriList);
    const auto cover = [&](PasteboardType type) { snapshot.covered.push_back(type); };
    if (wanted(PasteboardType::fileURL)) {
        cover(PasteboardType::fileURL);
        if (uriList) {
            auto paths = x11mime::filePathsFromUriList(view(*uriList));
            if (!paths.empty())
                snapshot.files = std::move(paths);
        }
        if (!snapshot.files) {
            if (const auto copied = get(mime::kGnomeCopiedFiles)) {
                auto paths = x11mime::filePathsFromUriList(view(*copied));
                if (!paths.empty())
                    snapshot.files = std::move(paths);
            }
        }
    }
    if (wanted(PasteboardType::png)) {
        cover(PasteboardType::png);
        if (auto png = get(mime::kPng))
            snapshot.png = toBytes(*png);
    }
    // A TIFF is only worth its transfer when there is no PNG.
    if (wanted(PasteboardType::tiff) && !offered(mime::kPng)) {
        cover(PasteboardType::tiff);
        if (auto tiff = get(mime::kTiff))
            snapshot.tiff = toBytes(*tiff);
    }
    if (wanted(PasteboardType::string)) {
        cover(PasteboardType::string);
        for (const char* name : { mime::kTextUtf8, "UTF8_STRING", mime::kText }) {
            if (offered(name)) {
                if (auto text = get(name))
                    snapshot.string = x11mime::utf8Text(std::move(*text));
                break;
            }
        }
        if (!snapshot.string && !offered(mime::kTextUtf8) && !offered("UTF8_STRING")
            && !offered(mime::kText)) {
            if (auto latin1 = get("STRING"))
                snapshot.string = x11mime::latin1Text(view(*latin1));
        }
    }
    if (wanted(PasteboardType::url)) {
        cover(PasteboardType::url);
        if (uriList) {
            snapshot.url
                = x11mime::webURLFromList(QString::fromStdString(x11mime::utf8Text(*uriList)));
        } else if (auto moz = get(mime::kMozUrl)) {
            snapshot.url = x11mime::webURLFromMozUrl(view(*moz));
        }
    }
    if (wanted(PasteboardType::rtf)) {
        cover(PasteboardType::rtf);
        for (const char* name : { mime::kRtf, mime::kRtfAlternative }) {
            if (offered(name)) {
                if (auto rtf = get(name))
                    snapshot.rtf = toBytes(*rtf);
                break;
            }
        }
    }
    if (wanted(PasteboardType::pdf)) {
        cover(PasteboardType::pdf);
        if (auto pdf = get(mime::kPdf))
            snapshot.pdf = toBytes(*pdf);
    }
    // An owner that stopped answering has nothing more to give: every type asked for is final.
    if (snapshot.unresponsive)
        snapshot.covered = job.wanted;
    if (xcb_connection_has_error(c))
        return lostConnection();
    return snapshot;
}

} // namespace wf
