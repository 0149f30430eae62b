/*
 * Turns the text of a table into a map from key to text, or refuses all of it at the first error.
 * StringsTable::parse prepares the bytes and hands them to a Parser made for that one text, which
 * reads entry after entry: a quoted key, "=", a quoted value, ";". Its helpers share one position
 * and one line count, so a message can name a line. StringsTable::load feeds a file through the
 * same path and puts the file's name in front of the errors.
 */
#include "core/config/strings_table.h"

#include "core/base/file_reading.h"
#include "core/base/unicode_text.h"

#include <optional>

namespace wf {

namespace {

// Works on a view, so the text must outlive the parser. Good for one run, since the position never
// goes back.
class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    { }

    // The text may end only between entries, so empty or comment-only text gives an empty table.
    Result<StringsTable> run()
    {
        StringsTable::Entries entries;
        for (;;) {
            if (!skipSpaceAndComments())
                return fail("unterminated comment");
            if (atEnd())
                break;
            // Taken after the skip, so it is the line of the key's opening quote, not of the
            // previous entry.
            const int entryLine = m_line;
            auto key = quoted("key");
            if (!key)
                return *m_error;
            if (!skipSpaceAndComments() || !expect('='))
                return fail("expected '=' after the key");
            if (!skipSpaceAndComments())
                return fail("unterminated comment");
            auto value = quoted("value");
            if (!value)
                return *m_error;
            if (!skipSpaceAndComments() || !expect(';'))
                return fail("expected ';' after the value");
            // Checked before emplace, which would silently keep the first value. The line goes
            // back to the repeated key because the value may have spanned several lines.
            if (entries.contains(*key)) {
                m_line = entryLine;
                return fail("key \"" + *key + "\" appears twice");
            }
            entries.emplace(std::move(*key), std::move(*value));
        }
        return StringsTable(std::move(entries));
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives '\0', so looking ahead needs no bounds check. A NUL byte in the text
    // looks the same, which is why atEnd decides where the end matters.
    char peek(std::size_t ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    // Must not be called at the end: the index is unchecked. Counting only '\n' makes "\r\n" one
    // line.
    void advance()
    {
        if (m_text[m_pos] == '\n')
            ++m_line;
        ++m_pos;
    }

    Error fail(const std::string& what)
    {
        return Error { "line " + std::to_string(m_line) + ": " + what };
    }

    bool expect(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        advance();
        return true;
    }

    // Skips white space, /* */ and // comments. False on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && peek(1) == '*') {
                advance();
                advance();
                for (;;) {
                    if (atEnd())
                        return false;
                    if (peek() == '*' && peek(1) == '/') {
                        advance();
                        advance();
                        break;
                    }
                    advance();
                }
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n')
                    advance();
            } else {
                // A lone "/" also stops here and is left for the caller, which finds it in place
                // of the token it needs.
                break;
            }
        }
        return true;
    }

    // Most significant digit first: "00e9" gives 14 * 16 + 9 = 233. On failure the digits already
    // read stay consumed, which is fine because the callers give up.
    std::optional<unsigned> hex4()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
            value = value * 16 + digit;
            advance();
        }
        return value;
    }

    // A quoted string at the current position, escapes resolved. On failure sets m_error.
    std::optional<std::string> quoted(const char* what)
    {
        if (!expect('"')) {
            m_error = fail(std::string("expected a quoted ") + what);
            return std::nullopt;
        }
        // An unterminated string runs to the end of the text, so the error names the line where it
        // opened.
        const int startLine = m_line;
        std::string out;
        for (;;) {
            if (atEnd()) {
                m_line = startLine;
                m_error = fail(std::string("unterminated ") + what);
                return std::nullopt;
            }
            const char c = peek();
            advance();
            if (c == '"')
                return out;
            // Everything else is copied byte for byte, so line breaks and multi-byte characters
            // may stand unescaped.
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            const char e = atEnd() ? '\0' : peek();
            if (!atEnd())
                advance();
            switch (e) {
            case '"':
            case '\\':
                out.push_back(e);
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'u': {
                auto unit = hex4();
                if (!unit) {
                    m_error = fail("\\u needs four hexadecimal digits");
                    return std::nullopt;
                }
                char32_t codePoint = *unit;
                // A valid pair consumes its low half further down, so a low half met here has no
                // partner.
                if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                    m_error = fail("lone low surrogate in \\u escape");
                    return std::nullopt;
                }
                if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                    if (peek() != '\\' || peek(1) != 'u') {
                        m_error = fail("high surrogate not followed by a low surrogate");
                        return std::nullopt;
                    }
                    advance();
                    advance();
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        m_error = fail("high surrogate not followed by a low surrogate");
                        return std::nullopt;
                    }
                    codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                }
                out += text::toUtf8(codePoint);
                break;
            }
            default:
                m_error = fail(std::string("unknown escape \\") + (e ? std::string(1, e) : ""));
                return std::nullopt;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    // Set by quoted before each nullopt it returns, so run may dereference it then.
    std::optional<Error> m_error;
};

} // namespace

Result<StringsTable> StringsTable::parse(std::string_view text)
{
    // The parser does not treat the mark as white space and would report a missing key.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Lets the parser go byte by byte: in valid UTF-8 the bytes of a multi-byte character are all
    // 0x80 or above, so none can pass for a quote or a backslash.
    if (!text::isValidUtf8(text))
        return Error { "the table is not valid UTF-8" };
    return Parser(text).run();
}

Result<StringsTable> StringsTable::load(const std::filesystem::path& path)
{
    // A table is some tens of kilobytes.
    const auto file = readRegularFile(path, std::size_t { 16 } << 20);
    if (!file.ok())
        return Error { "cannot read " + file.error };
    auto table = parse(file.bytes);
    if (!table)
        return Error { path.string() + ": " + table.error().message };
    return table;
}

// The pointer refers to the table's own string and must not outlive the table.
const std::string* StringsTable::find(std::string_view key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

} // namespace wf
