#include "core/history/sensitive_text.h"

#include "core/base/regex.h"
#include "core/base/unicode_text.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unordered_map>

namespace wf::SensitiveText {

namespace {

// Texts longer than this (in characters) are only tested for a private key: the pattern tests
// are the expensive part and a secret is rarely buried in a long text.
constexpr std::size_t kPatternLimit = 4000;
// Up to this many bytes the pattern tests (all linear and cheap) run before the characters are
// counted, and the count is made only when a test found something: counting grapheme clusters is
// the costliest step for text outside Latin scripts. Longer texts are counted first, which stops
// after 4001 characters.
constexpr std::size_t kTestBeforeCountingBytes = 16 * 1024;

// Grapheme cluster break classes between whose members a cluster always ends, except for the
// pairs `joins` names. Text made only of these (nearly all text that is not Indic, emoji
// sequences or flags) is counted without ICU's break iterator, which costs far more per character.
enum class Simple { other, control, cr, lf, l, v, t, lv, lvt, none };

Simple simpleClass(UChar32 c)
{
    if (c < 0x80) {
        if (c == '\r')
            return Simple::cr;
        if (c == '\n')
            return Simple::lf;
        return c < 0x20 || c == 0x7f ? Simple::control : Simple::other;
    }
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
        return Simple::other;
    case U_GCB_CONTROL:
        return Simple::control;
    case U_GCB_CR:
        return Simple::cr;
    case U_GCB_LF:
        return Simple::lf;
    case U_GCB_L:
        return Simple::l;
    case U_GCB_V:
        return Simple::v;
    case U_GCB_T:
        return Simple::t;
    case U_GCB_LV:
        return Simple::lv;
    case U_GCB_LVT:
        return Simple::lvt;
    default:
        return Simple::none;
    }
}

// The cluster rules among the simple classes: CR LF, and Hangul syllable sequences.
bool joins(Simple a, Simple b)
{
    switch (a) {
    case Simple::cr:
        return b == Simple::lf;
    case Simple::l:
        return b == Simple::l || b == Simple::v || b == Simple::lv || b == Simple::lvt;
    case Simple::lv:
    case Simple::v:
        return b == Simple::v || b == Simple::t;
    case Simple::lvt:
    case Simple::t:
        return b == Simple::t;
    default:
        return false;
    }
}

// More than `limit` grapheme clusters, without counting all of a long text.
bool hasMoreGraphemesThan(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) // a cluster is at least one byte
        return false;
    if (text.size() <= static_cast<std::size_t>(INT32_MAX)) {
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        std::size_t count = 0;
        Simple previous = Simple::none;
        int32_t i = 0;
        while (i < length) {
            UChar32 c;
            U8_NEXT(s, i, length, c);
            const Simple current = c < 0 ? Simple::none : simpleClass(c);
            if (current == Simple::none)
                break; // a class whose rules need the full algorithm
            if (previous == Simple::none || !joins(previous, current)) {
                if (++count > limit)
                    return true;
            }
            previous = current;
        }
        if (i >= length)
            return false;
    }
    return text::graphemePrefix(text, limit).size() < text.size();
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The ASCII members of the White_Space property: TAB, LF, VT, FF, CR and space.
bool isAsciiWhitespace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool hasPrivateKey(std::string_view text)
{
    // RFC 7468 labels: "PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE
    // KEY", "OPENSSH PRIVATE KEY" … all end in "PRIVATE KEY-----". Two linear scans.
    return text.find("-----BEGIN") != std::string_view::npos
        && text.find("PRIVATE KEY-----") != std::string_view::npos;
}

const Regex& jwtPattern()
{
    static const Regex pattern(
        R"(\beyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})");
    return pattern;
}

// The vendors' published token prefixes. One alternation scans the text once instead of ten
// times; any alternative matching gives the same answer.
const Regex& apiKeyPattern()
{
    static const Regex pattern(
        // 1. generic secret keys, with the Anthropic and project-key infixes
        R"(\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,})"
        // 2. GitHub personal-access, OAuth, user-to-server, server-to-server, refresh tokens
        R"(|\bgh[pousr]_[A-Za-z0-9]{36,})"
        // 3. GitHub fine-grained personal access tokens
        R"(|\bgithub_pat_[A-Za-z0-9_]{22,})"
        // 4. AWS access key identifiers, long-term and temporary
        R"(|\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)"
        // 5. Google API keys
        R"(|\bAIza[A-Za-z0-9_-]{35}\b)"
        // 6. Slack bot, app, user, refresh and legacy tokens
        R"(|\bxox[baprs]-[A-Za-z0-9-]{10,})"
        // 7. Stripe live secret and restricted keys
        R"(|\b[sr]k_live_[A-Za-z0-9]{16,})"
        // 8. GitLab personal access tokens
        R"(|\bglpat-[A-Za-z0-9_-]{20,})"
        // 9. npm access tokens
        R"(|\bnpm_[A-Za-z0-9]{36}\b)"
        // 10. SendGrid API keys
        R"(|\bSG\.[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{16,})");
    return pattern;
}

// Literals at least one of which every API-key pattern contains.
bool mayHoldApiKey(std::string_view run)
{
    static constexpr std::array<std::string_view, 11> kLiterals = { "sk-", "gh", "github_pat_",
        "AKIA", "ASIA", "AIza", "xox", "k_live_", "glpat-", "npm_", "SG." };
    for (const auto literal : kLiterals) {
        if (run.find(literal) != std::string_view::npos)
            return true;
    }
    return false;
}

// Every character the token patterns consume.
bool isTokenChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '-' || c == '.';
}

// The shortest text any token pattern matches ("xoxb-" and ten more).
constexpr std::size_t kShortestToken = 15;

// A JSON web token or an API key, searched with the patterns above but only where one can be:
// every pattern consumes token characters alone, so a match lies inside one maximal run of them.
// Each run long enough and holding a pattern's literal is searched together with the character
// before it (back to a non-combining one, as "\b" looks past combining marks) and the one after
// it, so word boundaries come out as in the whole text. Linear, and the expressions see only a
// few short runs of an ordinary text.
std::optional<SensitiveReason> findToken(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    bool apiKey = false;
    std::size_t runStart = 0;
    while (runStart < text.size()) {
        if (!isTokenChar(text[runStart])) {
            ++runStart;
            continue;
        }
        std::size_t runEnd = runStart;
        while (runEnd < text.size() && isTokenChar(text[runEnd]))
            ++runEnd;
        const auto run = text.substr(runStart, runEnd - runStart);
        const bool jwtHere
            = run.size() >= kShortestToken && run.find("eyJ") != std::string_view::npos;
        const bool keyHere = !apiKey && run.size() >= kShortestToken && mayHoldApiKey(run);
        if (jwtHere || keyHere) {
            auto windowStart = static_cast<int32_t>(runStart);
            while (windowStart > 0) {
                UChar32 c;
                U8_PREV(s, 0, windowStart, c);
                if (c < 0
                    || !(u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)
                        || u_charType(c) == U_FORMAT_CHAR))
                    break;
            }
            auto windowEnd = static_cast<int32_t>(runEnd);
            if (windowEnd < length) {
                UChar32 c;
                U8_NEXT(s, windowEnd, length, c);
                (void)c;
            }
            const auto window = text.substr(static_cast<std::size_t>(windowStart),
                static_cast<std::size_t>(windowEnd - windowStart));
            // A token anywhere outranks an API key anywhere: keep looking for one.
            if (jwtHere && jwtPattern().search(window))
                return SensitiveReason::jwt;
            if (keyHere && apiKeyPattern().search(window))
                apiKey = true;
        }
        runStart = runEnd;
    }
    if (apiKey)
        return SensitiveReason::apiKey;
    return std::nullopt;
}

} // namespace

std::optional<SensitiveReason> detect(std::string_view input)
{
    const std::string_view text = text::trimmedView(input);
    if (text.empty())
        return std::nullopt;
    if (hasPrivateKey(text))
        return SensitiveReason::privateKey;
    if (text.size() > kTestBeforeCountingBytes && hasMoreGraphemesThan(text, kPatternLimit))
        return std::nullopt;
    std::optional<SensitiveReason> reason = findToken(text);
    if (!reason && isCreditCard(text))
        reason = SensitiveReason::creditCard;
    if (!reason && isHighEntropyToken(text))
        reason = SensitiveReason::highEntropy;
    if (reason && hasMoreGraphemesThan(text, kPatternLimit))
        return std::nullopt;
    return reason;
}

bool isCreditCard(std::string_view text)
{
    // The shape "^[0-9][0-9 \-]{11,22}[0-9]$", checked by hand: it is all ASCII, so characters
    // are bytes.
    if (text.size() < 13 || text.size() > 24)
        return false;
    if (!isAsciiDigit(text.front()) || !isAsciiDigit(text.back()))
        return false;
    std::vector<int> digits;
    digits.reserve(text.size());
    for (const char c : text) {
        if (isAsciiDigit(c))
            digits.push_back(c - '0');
        else if (c != ' ' && c != '-')
            return false;
    }
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    bool twoValues = false;
    for (const int d : digits) {
        if (d != digits.front()) {
            twoValues = true;
            break;
        }
    }
    return twoValues && luhnValid(digits);
}

bool luhnValid(const std::vector<int>& digits)
{
    int sum = 0;
    bool doubleIt = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it;
        if (doubleIt) {
            value *= 2;
            if (value >= 10)
                value -= 9;
        }
        sum += value;
        doubleIt = !doubleIt;
    }
    return sum % 10 == 0;
}

double entropy(std::string_view text)
{
    if (text.empty())
        return 0;
    // In ASCII every byte is a grapheme cluster except CR LF; skip ICU's segmentation then.
    if (isAscii(text) && text.find("\r\n") == std::string_view::npos) {
        std::array<std::size_t, 128> counts {};
        for (const char c : text)
            ++counts[static_cast<unsigned char>(c)];
        const double n = static_cast<double>(text.size());
        double result = 0;
        for (const auto count : counts) {
            if (count > 0) {
                const double p = static_cast<double>(count) / n;
                result -= p * std::log2(p);
            }
        }
        return result;
    }
    std::unordered_map<std::string, std::size_t> counts;
    const auto clusters = text::graphemes(text);
    for (const auto& cluster : clusters)
        ++counts[cluster];
    const double n = static_cast<double>(clusters.size());
    double result = 0;
    for (const auto& [cluster, count] : counts) {
        const double p = static_cast<double>(count) / n;
        result -= p * std::log2(p);
    }
    return result;
}

bool isHighEntropyToken(std::string_view text)
{
    // Every condition must hold and all are pure, so the ASCII test (which makes characters equal
    // bytes) can come first without changing the answer.
    if (!isAscii(text))
        return false;
    if (text.size() < 20 || text.size() > 128)
        return false;
    for (const char c : text) {
        if (isAsciiWhitespace(c))
            return false;
    }
    if (text.find("://") != std::string_view::npos || text.front() == '/' || text.front() == '~')
        return false;
    bool allHex = true;
    for (const char c : text) {
        if (!isAsciiHexDigit(c)) {
            allHex = false;
            break;
        }
    }
    if (allHex)
        return false;
    if (text.size() == 36) {
        bool uuid = true;
        for (std::size_t i = 0; i < text.size() && uuid; ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            uuid = dash ? text[i] == '-' : isAsciiHexDigit(text[i]);
        }
        if (uuid)
            return false;
    }
    bool digit = false;
    bool letter = false;
    for (const char c : text) {
        digit = digit || isAsciiDigit(c);
        letter = letter || isAsciiLetter(c);
    }
    if (!digit || !letter)
        return false;
    return entropy(text) >= 3.7;
}

std::string mask(std::string_view input)
{
    // Only the first line is read, and of it only as many characters as the mask shows: a secret
    // may sit at the top of a text of megabytes.
    const std::string_view line = text::firstNonEmptyLine(text::trimmedView(input));
    std::string out;
    if (!text::hasMoreGraphemesThan(line, 8)) {
        const std::size_t n = text::graphemeCount(line);
        for (std::size_t i = 0; i < (n <= 6 ? 6 : n); ++i)
            out += "•";
        return out;
    }
    return text::graphemePrefix(line, 3) + "•••••" + text::graphemeSuffix(line, 2);
}

} // namespace wf::SensitiveText
