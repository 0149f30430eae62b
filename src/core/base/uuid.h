#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wf {

// A 128-bit universally unique identifier (RFC 4122). Plain value; any thread.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero).
    Uuid() = default;
    explicit Uuid(const Bytes& bytes)
        : m_bytes(bytes)
    { }

    // A new random (version 4, variant 1) identifier from the cryptographic random generator.
    // Aborts the process if the generator cannot be read: identifiers that could repeat would
    // merge unrelated entries.
    static Uuid random();
    // Parses canonical 8-4-4-4-12 hexadecimal text in either case; nullopt for anything else
    // (no braces, no surrounding spaces, no "urn:uuid:" prefix).
    static std::optional<Uuid> parse(std::string_view text);

    // Canonical text, upper-case: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string text() const;
    const Bytes& bytes() const { return m_bytes; }
    bool isNil() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    Bytes m_bytes {};
};

} // namespace wf

template <> struct std::hash<wf::Uuid> {
    std::size_t operator()(const wf::Uuid& uuid) const noexcept;
};
