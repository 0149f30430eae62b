/*
 * Turns history records into compact JSON text and reads them back. Writing appends to a single
 * output string, record by record; reading moves a cursor forward through the text and fills the
 * records directly, without building a tree of values first. The two halves have to agree: the
 * reader is strict, and one record it rejects makes decodeEnvelope return nothing, so the writer
 * replaces values that JSON or the reader would refuse. Keys may come in any order and unknown
 * ones are skipped, which is why required fields are checked only once an object has closed. Each
 * call has its own cursor or output string, so calls share no mutable state.
 */
#include "core/persistence/history_json.h"

#include "core/base/base64.h"
#include "core/base/unicode_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace wf::HistoryJson {

namespace {

// The position of a name is the numeric value of its StoredItem::Kind: appendRecord indexes with
// the enumerator and readRecord casts the index back. Reordering the enum without this array would
// store records under the wrong kind. The file holds the name, not the number, so changing a name
// makes records saved under the old one unreadable.
constexpr std::array<std::string_view, 6> kindNames { "text", "rich", "image", "files", "pdf",
    "url" };

// Nesting allowed inside values that are skipped (unknown keys).
constexpr int maxDepth = 256;

// ---- writing

bool needsEscape(unsigned char c)
{
    // Shared by writer and reader: the writer escapes exactly these bytes, and Reader::string
    // stops its scan at the same ones. Bytes from 0x80 up are not included, so UTF-8 text passes
    // through unescaped.
    return c < 0x20 || c == '"' || c == '\\';
}

// Base64 and most text are ASCII: check eight bytes at a time before the full UTF-8 check.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // The copy avoids an unaligned read, since the text may start at any address. The mask
        // then tests the top bit of all eight bytes at once, which gives the same answer in either
        // byte order.
        std::memcpy(&word, text.data() + i, 8);
        // Everything before i is known to be ASCII, so i is a character boundary and the full
        // check can start there instead of at the beginning.
        if (word & 0x8080808080808080ull)
            return text::isValidUtf8(text.substr(i));
    }
    // Handles the tail of fewer than eight bytes: for a text of 20 bytes the loop above covers 0
    // to 15 and this one 16 to 19.
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return text::isValidUtf8(text.substr(i));
    return true;
}

// Copies runs of ordinary bytes in one append and breaks them only at a byte that needs escaping.
// For a"b the run "a" is appended at i = 1, then the escaped quote, start becomes 2, and the
// append after the loop adds "b". The text must already be valid UTF-8; appendString sees to that.
void appendEscaped(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needsEscape(c))
            continue;
        out.append(text, start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escape[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text, start, text.size() - start);
    out += '"';
}

// Invalid UTF-8 is replaced rather than written as it is, because Reader::string refuses it and a
// single such string would make the whole saved history undecodable.
void appendString(std::string& out, std::string_view text)
{
    if (isValidUtf8(text))
        appendEscaped(out, text);
    else
        appendEscaped(out, text::sanitizeUtf8(text));
}

// Writes the comma between members, so optional fields can be left out without leaving a stray
// one. `first` must start as true for each object. The key is not escaped, so pass only plain
// names without quotes, backslashes or control characters.
void appendKey(std::string& out, std::string_view key, bool& first)
{
    if (!first)
        out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
}

// Without a precision, std::to_chars writes the shortest form that reads back to the same double,
// and it ignores the locale, so no decimal comma can appear. The buffer is ample: a double needs
// at most 24 characters and a 64-bit integer 20, which is why the error code is not looked at.
template <class Number> void appendNumber(std::string& out, Number value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Absent optional fields are omitted rather than written as null; the reader accepts both. The
// fields written without a condition are the five that readRecord insists on: kind, date, pinned,
// createdSeq and usedSeq.
void appendRecord(std::string& out, const StoredItem& item)
{
    bool first = true;
    out += '{';
    appendKey(out, "kind", first);
    out += '"';
    out += kindNames[static_cast<std::size_t>(item.kind)];
    out += '"';
    if (item.text) {
        appendKey(out, "text", first);
        appendString(out, *item.text);
    }
    if (item.data) {
        appendKey(out, "data", first);
        out += '"';
        // Base64 output has no characters that need escaping, so it goes straight between the
        // quotes without the scan that appendString would make over a large image.
        base64::encodeAppending(out, item.data->data(), item.data->size());
        out += '"';
    }
    if (item.paths) {
        appendKey(out, "paths", first);
        out += '[';
        for (std::size_t i = 0; i < item.paths->size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, (*item.paths)[i]);
        }
        out += ']';
        // A file name is bytes, not always UTF-8; "paths" then holds U+FFFD in its place and
        // would point nowhere. The exact bytes go beside it (readers that know only "paths"
        // still get a name to show).
        const bool allUtf8 = std::all_of(item.paths->begin(), item.paths->end(),
            [](const std::string& path) { return isValidUtf8(path); });
        // One name that is not UTF-8 causes all names to be written again here, not just that one,
        // because the reader matches the two lists by position and requires equal lengths.
        if (!allUtf8) {
            appendKey(out, "pathBytes", first);
            out += '[';
            for (std::size_t i = 0; i < item.paths->size(); ++i) {
                if (i > 0)
                    out += ',';
                out += '"';
                out += base64::encode((*item.paths)[i]);
                out += '"';
            }
            out += ']';
        }
    }
    appendKey(out, "date", first);
    const double seconds = secondsSinceReferenceDate(item.date);
    // JSON has no infinity or NaN: std::to_chars would write "inf" or "nan", Reader::number would
    // refuse it, and the whole history would be lost with it. Zero, the reference date itself,
    // stands in.
    appendNumber(out, std::isfinite(seconds) ? seconds : 0.0);
    if (item.source) {
        appendKey(out, "source", first);
        appendString(out, *item.source);
    }
    appendKey(out, "pinned", first);
    out += item.pinned ? "true" : "false";
    appendKey(out, "createdSeq", first);
    appendNumber(out, item.createdSeq);
    appendKey(out, "usedSeq", first);
    appendNumber(out, item.usedSeq);
    if (item.recognizedText) {
        appendKey(out, "recognizedText", first);
        appendString(out, *item.recognizedText);
    }
    out += '}';
}

// ---- reading

class Reader {
public:
    // The text is not copied, so it must outlive the reader and any span that number() returns.
    // The cursor only moves forward. After string, number or skipValue fails it may stand in the
    // middle of a token, so callers give up at that point; consume and literal leave the token in
    // place on failure and can be used to test for alternatives.
    explicit Reader(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    { }

    void skipWhitespace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool atEnd()
    {
        skipWhitespace();
        return m_p == m_end;
    }
    bool consume(char c)
    {
        skipWhitespace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    char peek()
    {
        skipWhitespace();
        // The '\0' at the end of input starts no JSON value, so skipValue falls through to
        // number(), which fails, and needs no separate end check.
        return m_p < m_end ? *m_p : '\0';
    }

    // What follows the word is not examined. For "truex" this returns true and leaves the x, which
    // then fails the caller's test for a comma or closing bracket.
    bool literal(std::string_view word)
    {
        skipWhitespace();
        if (static_cast<std::size_t>(m_end - m_p) < word.size()
            || std::memcmp(m_p, word.data(), word.size()) != 0)
            return false;
        m_p += word.size();
        return true;
    }
    // null: consumed, true. Anything else: untouched, false.
    bool null() { return peek() == 'n' && literal("null"); }

    // Reads a quoted string and undoes its escapes. The outer loop runs once per stretch of plain
    // bytes, each ended by a quote, a backslash, a control character or the end of input.
    bool string(std::string& out)
    {
        out.clear();
        if (!consume('"'))
            return false;
        for (;;) {
            const char* start = m_p;
            while (m_p < m_end && !needsEscape(static_cast<unsigned char>(*m_p)))
                ++m_p;
            out.append(start, m_p);
            // Either the closing quote is missing or there is a raw control character, which JSON
            // allows only in escaped form.
            if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20)
                return false;
            // The scan stopped at a quote or a backslash, the only two left at this point. The
            // increment steps over whichever it is, so escape() starts at the character after the
            // backslash.
            if (*m_p++ == '"')
                break;
            if (!escape(out))
                return false;
        }
        // Checked once over the finished string: escapes yield valid characters, but bytes copied
        // from the input could be anything.
        return isValidUtf8(out);
    }

    // A JSON number: its text and whether it has a fraction or exponent.
    bool number(std::string_view& span, bool& isInteger)
    {
        skipWhitespace();
        const char* start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero stands alone. In "01" the number ends after the 0, and the remaining 1
        // makes the caller fail when it looks for a separator.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        isInteger = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            isInteger = false;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            isInteger = false;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        // Only the syntax has been checked so far; conversion and range are left to the caller,
        // which knows the type it wants.
        span = std::string_view(start, static_cast<std::size_t>(m_p - start));
        return true;
    }

    bool skipValue(int depth = 0)
    {
        // The call recurses once per nesting level, so this bounds the stack that a deeply nested
        // unknown value can use. The outermost value has depth 0; one at depth 256 is still read,
        // one at 257 is refused.
        if (depth > maxDepth)
            return false;
        std::string ignored;
        switch (peek()) {
        case '"':
            return string(ignored);
        case '{':
            consume('{');
            if (consume('}'))
                return true;
            do {
                if (!string(ignored) || !consume(':') || !skipValue(depth + 1))
                    return false;
            } while (consume(','));
            return consume('}');
        case '[':
            consume('[');
            if (consume(']'))
                return true;
            // A comma commits the loop to another value, so a trailing comma as in [1,] is
            // refused: skipValue finds the bracket where a value must start.
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (consume(','));
            return consume(']');
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default: {
            std::string_view span;
            bool isInteger = false;
            return number(span, isInteger);
        }
        }
    }

private:
    bool digits()
    {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool hex4(std::uint32_t& value)
    {
        // Checking the length once here lets the loop below read four characters without testing
        // for the end each time.
        if (m_end - m_p < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool escape(std::string& out)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            std::uint32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low surrogate with no high one before it is not a character and has no valid UTF-8
            // form.
            return false;
        }
        out += text::toUtf8(static_cast<char32_t>(code));
        return true;
    }

    const char* m_p;
    const char* m_end;
};

Error invalid(std::string_view what)
{
    return Error { "invalid \"" + std::string(what) + "\"" };
}

// Accepts whole numbers only: 1.0 and 1e3 are refused even though their values are integral.
// from_chars reports a number beyond 64 bits, such as 9223372036854775808, as an error, so it is
// refused rather than wrapped.
bool readInteger(Reader& reader, std::int64_t& out)
{
    std::string_view span;
    bool isInteger = false;
    if (!reader.number(span, isInteger) || !isInteger)
        return false;
    const auto result = std::from_chars(span.data(), span.data() + span.size(), out);
    return result.ec == std::errc() && result.ptr == span.data() + span.size();
}

bool readOptionalString(Reader& reader, std::optional<std::string>& out)
{
    if (reader.null()) {
        out.reset();
        return true;
    }
    std::string value;
    if (!reader.string(value))
        return false;
    out = std::move(value);
    return true;
}

// Reads one object, leaving the cursor just after its closing brace so the caller can go on with
// the next array element. If a key is repeated, the later value replaces the earlier one. A new
// optional field can be added without upsetting older files, while a new required one would make
// every file saved without it unreadable.
Result<StoredItem> readRecord(Reader& reader)
{
    StoredItem item;
    bool hasKind = false, hasDate = false, hasPinned = false, hasCreated = false, hasUsed = false;
    // Held apart until the object is complete, because "pathBytes" may come before the "paths" it
    // belongs to.
    std::optional<std::vector<std::string>> pathBytes;
    if (!reader.consume('{'))
        return Error { "record is not an object" };
    if (!reader.consume('}')) {
        std::string key;
        std::string value;
        do {
            if (!reader.string(key) || !reader.consume(':'))
                return Error { "malformed record" };
            if (key == "kind") {
                if (!reader.string(value))
                    return invalid(key);
                hasKind = false;
                for (std::size_t i = 0; i < kindNames.size(); ++i)
                    if (kindNames[i] == value) {
                        item.kind = static_cast<StoredItem::Kind>(i);
                        hasKind = true;
                    }
                if (!hasKind)
                    return invalid(key);
            } else if (key == "text") {
                if (!readOptionalString(reader, item.text))
                    return invalid(key);
            } else if (key == "source") {
                if (!readOptionalString(reader, item.source))
                    return invalid(key);
            } else if (key == "recognizedText") {
                if (!readOptionalString(reader, item.recognizedText))
                    return invalid(key);
            } else if (key == "data") {
                if (reader.null()) {
                    item.data.reset();
                } else {
                    if (!reader.string(value))
                        return invalid(key);
                    item.data = base64::decode(value);
                    if (!item.data)
                        return invalid(key);
                }
            } else if (key == "paths") {
                if (reader.null()) {
                    item.paths.reset();
                } else {
                    if (!reader.consume('['))
                        return invalid(key);
                    // Created before the first element is read, so an empty array gives an empty
                    // list and not an absent one.
                    item.paths.emplace();
                    if (!reader.consume(']')) {
                        do {
                            if (!reader.string(value))
                                return invalid(key);
                            item.paths->push_back(value);
                        } while (reader.consume(','));
                        if (!reader.consume(']'))
                            return invalid(key);
                    }
                }
            } else if (key == "pathBytes") {
                if (reader.null()) {
                    pathBytes.reset();
                } else {
                    if (!reader.consume('['))
                        return invalid(key);
                    pathBytes.emplace();
                    if (!reader.consume(']')) {
                        do {
                            if (!reader.string(value))
                                return invalid(key);
                            auto bytes = base64::decode(value);
                            if (!bytes)
                                return invalid(key);
                            pathBytes->emplace_back(bytes->begin(), bytes->end());
                        } while (reader.consume(','));
                        if (!reader.consume(']'))
                            return invalid(key);
                    }
                }
            } else if (key == "date") {
                std::string_view span;
                bool isInteger = false;
                double seconds = 0;
                if (!reader.number(span, isInteger))
                    return invalid(key);
                // Fractions and exponents are fine here, unlike in readInteger. A value too large
                // for a double sets the error code.
                const auto result
                    = std::from_chars(span.data(), span.data() + span.size(), seconds);
                // A date the clock cannot hold is no capture time of ours.
                if (result.ec != std::errc() || !isRepresentableReferenceSeconds(seconds))
                    return invalid(key);
                item.date = dateFromReferenceSeconds(seconds);
                hasDate = true;
            } else if (key == "pinned") {
                if (reader.literal("true"))
                    item.pinned = true;
                else if (reader.literal("false"))
                    item.pinned = false;
                else
                    return invalid(key);
                hasPinned = true;
            } else if (key == "createdSeq") {
                if (!readInteger(reader, item.createdSeq))
                    return invalid(key);
                hasCreated = true;
            } else if (key == "usedSeq") {
                if (!readInteger(reader, item.usedSeq))
                    return invalid(key);
                hasUsed = true;
            } else if (!reader.skipValue()) {
                return Error { "malformed record" };
            }
        } while (reader.consume(','));
        if (!reader.consume('}'))
            return Error { "malformed record" };
    }
    if (pathBytes) {
        // The exact bytes of the same names, one for one.
        if (!item.paths || item.paths->size() != pathBytes->size())
            return invalid("pathBytes");
        // The exact names take the place of the readable ones, in which invalid bytes had been
        // replaced.
        item.paths = std::move(pathBytes);
    }
    if (!hasKind)
        return invalid("kind");
    if (!hasDate)
        return invalid("date");
    if (!hasPinned)
        return invalid("pinned");
    if (!hasCreated)
        return invalid("createdSeq");
    if (!hasUsed)
        return invalid("usedSeq");
    return item;
}

} // namespace

std::string encodeRecord(const StoredItem& item)
{
    std::string out;
    appendRecord(out, item);
    return out;
}

std::string encodeEnvelope(const std::vector<StoredItem>& items)
{
    // A reservation, not a limit: the string still grows if escaping makes the text longer. Base64
    // turns 3 bytes into 4 characters, hence 4 / 3; a record of 3000 bytes counts as 4000 + 160 =
    // 4160. Reserving avoids repeated copying of a text that may run to many megabytes.
    std::size_t estimate = 32;
    for (const auto& item : items)
        estimate += static_cast<std::size_t>(item.byteSize()) * 4 / 3 + 160
            + (item.source ? item.source->size() : 0)
            + (item.recognizedText ? item.recognizedText->size() : 0);
    std::string out;
    out.reserve(estimate);
    out += "{\"version\":";
    appendNumber(out, version);
    out += ",\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        appendRecord(out, items[i]);
    }
    out += "]}";
    return out;
}

// Returns nullopt for any defect, without saying which. An envelope with an empty "items" array is
// valid and gives an empty list, so callers must keep the two results apart.
std::optional<std::vector<StoredItem>> decodeEnvelope(std::string_view json)
{
    Reader reader(json);
    std::optional<std::int64_t> foundVersion;
    std::optional<std::vector<StoredItem>> items;
    if (!reader.consume('{'))
        return std::nullopt;
    if (!reader.consume('}')) {
        std::string key;
        do {
            if (!reader.string(key) || !reader.consume(':'))
                return std::nullopt;
            if (key == "version") {
                std::int64_t value = 0;
                if (!readInteger(reader, value))
                    return std::nullopt;
                foundVersion = value;
            } else if (key == "items") {
                if (!reader.consume('['))
                    return std::nullopt;
                items.emplace();
                if (!reader.consume(']')) {
                    do {
                        // One bad record makes the whole file unreadable, as with any strict
                        // decoder: a partly restored history would hide that something is wrong.
                        auto record = readRecord(reader);
                        if (!record)
                            return std::nullopt;
                        // Moves the record out of the result, so that image data is not copied.
                        items->push_back(std::move(record).value());
                    } while (reader.consume(','));
                    if (!reader.consume(']'))
                        return std::nullopt;
                }
            } else if (!reader.skipValue()) {
                return std::nullopt;
            }
        } while (reader.consume(','));
        if (!reader.consume('}'))
            return std::nullopt;
    }
    // The version can be judged only here, since "version" may follow "items". An absent version
    // compares unequal to any number, so this test also covers a missing key.
    if (!reader.atEnd() || !items || foundVersion != version)
        return std::nullopt;
    return items;
}

// Unlike decodeEnvelope, this passes on the reason for a failure. Whitespace after the record is
// accepted, anything else is an error.
Result<StoredItem> decodeRecord(std::string_view json)
{
    Reader reader(json);
    auto record = readRecord(reader);
    if (record && !reader.atEnd())
        return Error { "text after the record" };
    return record;
}

} // namespace wf::HistoryJson
