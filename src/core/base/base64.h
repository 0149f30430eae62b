#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf::base64 {

// Standard Base64 (RFC 4648 section 4: "A-Z a-z 0-9 + /"), padded with "=" to a multiple of four.
// Pure functions; any thread.

std::string encode(const std::uint8_t* data, std::size_t size);
// Appends the encoding to `out`, with no intermediate string (an image of megabytes).
void encodeAppending(std::string& out, const std::uint8_t* data, std::size_t size);
std::string encode(const std::vector<std::uint8_t>& data);
std::string encode(std::string_view data);

// Strict decoding: nullopt unless `text` holds only the standard alphabet, has a length that is a
// multiple of four and uses "=" only as one or two final padding characters. White space, line
// breaks, the URL-safe alphabet and missing padding are all rejected. Unused low bits of the last
// symbol before the padding are ignored, as common decoders do ("QR==" reads as "A").
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace wf::base64
