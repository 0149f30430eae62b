#include "platform/linux/x11_selection_reader.h"

#include "core/config/log.h"
#include "platform/linux/x11_mime.h"
#include "platform/linux/xcb_support.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace wf {

namespace {

using Clock = std::chrono::steady_clock;
using Event = xcb::Reply<xcb_generic_event_t>;
using PropertyReply = xcb::Reply<xcb_get_property_reply_t>;

QByteArray view(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
}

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
            xcb::Reply<xcb_get_atom_name_reply_t> reply(
                xcb_get_atom_name_reply(c, cookie, nullptr));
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

// One read of the current offer over the reader's connection: the targets, then the
// representations the policy wants, one conversion request at a time.
class OfferRead {
public:
    OfferRead(X11SelectionReader::Connection& x, const ReadPolicy& policy,
        std::function<bool()> abandoned)
        : m_x(x)
        , m_c(x.c)
        , m_policy(policy)
        , m_abandoned(std::move(abandoned))
    { }

    X11SelectionReader::Result run()
    {
        if (!readTargets() || withheld())
            return finish();
        for (const PasteboardType type : m_policy.wanted) {
            if (!m_alive)
                break;
            // A TIFF is only worth its transfer when there is no PNG.
            if (type == PasteboardType::tiff && offered(mime::kPng))
                continue;
            readRepresentation(type);
        }
        return finish();
    }

private:
    X11SelectionReader::Result finish()
    {
        if (xcb_connection_has_error(m_c)) {
            X11SelectionReader::Result lost;
            lost.connectionLost = true;
            return lost;
        }
        return std::move(m_result);
    }

    // Waits for the first event that `match` accepts; other events are dropped (only this
    // reader's own window sends any). Null on timeout, abandonment or a broken connection.
    template <class Match> Event waitFor(const Match& match)
    {
        xcb_flush(m_c);
        const auto deadline = Clock::now() + X11SelectionReader::kAnswerTimeout;
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_c)) {
                Event event(raw);
                if (match(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(m_c) || m_abandoned())
                return nullptr;
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return nullptr;
            std::array<pollfd, 2> fds { { { xcb_get_file_descriptor(m_c), POLLIN, 0 },
                { m_x.wakeFd, POLLIN, 0 } } };
            ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        }
    }

    // Asks the owner to convert the selection to `target` into `property` and waits for its
    // answer: ok (the property holds it), refused, or failed (no answer in time).
    Fetch request(xcb_atom_t target, xcb_atom_t property)
    {
        xcb_delete_property(m_c, m_x.window, property);
        xcb_convert_selection(m_c, m_x.window, m_x.clipboard, target, property, XCB_CURRENT_TIME);
        const auto notified = waitFor([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return n->requestor == m_x.window && n->target == target
                && (n->property == property || n->property == XCB_ATOM_NONE);
        });
        if (!notified)
            return Fetch::failed;
        const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get());
        return n->property == XCB_ATOM_NONE ? Fetch::refused : Fetch::ok;
    }

    // Reads (and deletes, when it was read whole) at most `words` 32-bit units of `property`.
    PropertyReply getProperty(xcb_atom_t property, std::uint32_t words = UINT32_MAX / 4)
    {
        return PropertyReply(xcb_get_property_reply(m_c,
            xcb_get_property(m_c, 1, m_x.window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
            nullptr));
    }

    Fetch tooLarge(std::size_t size)
    {
        m_tooLarge = std::max(m_tooLarge, size);
        return Fetch::tooLarge;
    }

    // One representation of at most `limit` bytes into `out` (a std::string or Bytes).
    template <class Buffer> Fetch fetch(xcb_atom_t target, Buffer& out, std::size_t limit)
    {
        out.clear();
        const xcb_atom_t property = m_x.properties[m_x.nextProperty++ % m_x.properties.size()];
        if (const Fetch answered = request(target, property); answered != Fetch::ok)
            return answered;
        // One unit more than the limit: whatever is left over after it is too much.
        const auto reply = getProperty(property,
            static_cast<std::uint32_t>(std::min<std::size_t>(limit / 4 + 1, UINT32_MAX / 4)));
        if (!reply)
            return Fetch::failed;
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        if (reply->type == m_x.incr)
            return readIncremental(property, length >= 4 ? announcedSize(value) : 0, out, limit);
        if (reply->bytes_after > 0 || length > limit) {
            // Left in the server rather than copied here; the owner is done with it.
            xcb_delete_property(m_c, m_x.window, property);
            return tooLarge(length + reply->bytes_after);
        }
        append(out, value, length);
        return Fetch::ok;
    }

    template <class Buffer> static void append(Buffer& out, const char* value, std::size_t length)
    {
        const auto* begin = reinterpret_cast<const typename Buffer::value_type*>(value);
        out.insert(out.end(), begin, begin + length);
    }

    static std::uint32_t announcedSize(const char* value)
    {
        std::uint32_t announced = 0;
        std::memcpy(&announced, value, sizeof announced);
        return announced;
    }

    // An INCR transfer, put together piece by piece; every piece must come within the answer
    // timeout. `announced` is the owner's lower bound of the size; the property holding it was
    // deleted by reading it, which asks for the first piece.
    template <class Buffer>
    Fetch readIncremental(
        xcb_atom_t property, std::size_t announced, Buffer& out, std::size_t limit)
    {
        // Not one piece is asked for: the owner gives up on its own after its timeout.
        if (announced > limit)
            return tooLarge(announced);
        out.reserve(announced);
        for (;;) {
            const auto piece = waitFor([&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return p->window == m_x.window && p->atom == property
                    && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece)
                return Fetch::failed;
            const auto reply = getProperty(property);
            if (!reply)
                return Fetch::failed;
            if (reply->type == XCB_ATOM_NONE)
                continue; // not there yet
            const auto length
                = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
            if (length == 0)
                return Fetch::ok; // a piece of nothing ends the transfer
            if (out.size() + length > limit) {
                const std::size_t seen = out.size() + length;
                Buffer().swap(out);
                return tooLarge(seen);
            }
            append(out, static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        }
    }

    // The offer's targets, named; false when there is nothing more to read.
    bool readTargets()
    {
        std::string raw;
        switch (fetch(m_x.targets, raw, X11SelectionReader::kMaxBytes)) {
        case Fetch::ok:
            break;
        case Fetch::tooLarge: // a list of atoms beyond any size the server allows: a broken owner
        case Fetch::refused: // nobody owns the clipboard (its owner quit), or an empty offer
            return false;
        case Fetch::failed:
            m_result.unresponsive = true;
            return false;
        }
        std::vector<xcb_atom_t> atoms(raw.size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), raw.data(), atoms.size() * sizeof(xcb_atom_t));
        auto& types = m_result.offer.types;
        for (const auto& [name, atom] : m_x.names(atoms)) {
            m_byName.emplace(name, atom);
            if (!x11mime::isProtocolTarget(name)
                && std::find(types.begin(), types.end(), name) == types.end())
                types.push_back(name);
        }
        if (!offered(mime::kText) && std::any_of(types.begin(), types.end(), x11mime::isTextTarget))
            types.emplace_back(mime::kText);
        if (!offered(mime::kUriList) && offered(mime::kMozUrl))
            types.emplace_back(mime::kUriList);
        return true;
    }

    // An offer with a marker type or a secret hint has nothing more read.
    bool withheld()
    {
        if (m_result.offer.lists(m_policy.markerTypes))
            return true;
        const auto hint = get<std::string>(mime::kPasswordManagerHint);
        if (hint && x11mime::isSecretHint(view(*hint))) {
            m_result.offer.types.emplace_back(kConcealedType);
            return true;
        }
        return false;
    }

    bool offered(std::string_view name) const { return m_byName.contains(std::string(name)); }

    // One target by name; after a failed answer nothing more is asked of the owner.
    template <class Buffer> std::optional<Buffer> get(std::string_view name)
    {
        const auto it = m_byName.find(std::string(name));
        if (!m_alive || it == m_byName.end())
            return std::nullopt;
        Buffer bytes;
        switch (fetch(it->second, bytes, m_policy.maxBytes)) {
        case Fetch::ok:
            return bytes;
        case Fetch::refused:
            return std::nullopt;
        case Fetch::tooLarge:
            // The owner answers well; only this representation is left out.
            m_result.offer.oversizedBytes = m_tooLarge;
            return std::nullopt;
        case Fetch::failed:
            m_alive = false;
            m_result.unresponsive = true;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The first of the representation's targets (MIME table) that is offered and gives a value.
    void readRepresentation(PasteboardType type)
    {
        auto& offer = m_result.offer;
        for (const MimeTarget& target : x11mime::rule(type).reads) {
            if (!offered(target.name))
                continue;
            switch (type) {
            case PasteboardType::fileURL:
                if (auto body = get<std::string>(target.name))
                    offer.files = x11mime::decodeFiles(view(*body));
                break;
            case PasteboardType::string:
            case PasteboardType::url: {
                auto body = get<std::string>(target.name);
                if (body && target.coding == MimeCoding::utf8)
                    textSlot(type) = x11mime::utf8Text(std::move(*body));
                else if (body)
                    textSlot(type) = x11mime::decodeText(target.coding, view(*body));
                break;
            }
            default:
                dataSlot(type) = get<Bytes>(target.name);
            }
            if (has(type))
                return;
        }
    }

    std::optional<std::string>& textSlot(PasteboardType type)
    {
        return type == PasteboardType::url ? m_result.offer.url : m_result.offer.string;
    }
    std::optional<Bytes>& dataSlot(PasteboardType type)
    {
        auto& offer = m_result.offer;
        switch (type) {
        case PasteboardType::png:
            return offer.png;
        case PasteboardType::tiff:
            return offer.tiff;
        case PasteboardType::rtf:
            return offer.rtf;
        default:
            return offer.pdf;
        }
    }
    bool has(PasteboardType type)
    {
        switch (type) {
        case PasteboardType::fileURL:
            return m_result.offer.files.has_value();
        case PasteboardType::string:
        case PasteboardType::url:
            return textSlot(type).has_value();
        default:
            return dataSlot(type).has_value();
        }
    }

    X11SelectionReader::Connection& m_x;
    xcb_connection_t* m_c;
    const ReadPolicy& m_policy;
    std::function<bool()> m_abandoned;
    X11SelectionReader::Result m_result;
    std::map<std::string, xcb_atom_t> m_byName;
    // False once the owner failed to answer.
    bool m_alive = true;
    // The largest size seen of a representation over the limit.
    std::size_t m_tooLarge = 0;
};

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

void X11SelectionReader::request(std::uint64_t generation, ReadPolicy policy)
{
    {
        std::lock_guard lock(m_mutex);
        // Before the job is visible: a worker that takes it must not find it abandoned already.
        m_latest = generation;
        policy.maxBytes = std::min(policy.maxBytes, kMaxBytes);
        m_pending = Job { generation, std::move(policy) };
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
        Result result;
        if (m_connection) {
            result = OfferRead(*m_connection, job.policy, [&] {
                return abandoned(job.generation);
            }).run();
        } else {
            result.unresponsive = true;
        }
        if (!abandoned(job.generation))
            m_deliver(job.generation, std::move(result));
    }
}

} // namespace wf
