#pragma once

#include "core/history/clip_item.h" // SensitiveReason

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Deciding whether a text looks like a secret, and masking secrets for display. Characters are
// grapheme clusters throughout. Every function is pure and safe on any thread; patterns are
// compiled once, on first use.
namespace wf::SensitiveText {

// Why the text (trimmed of white space and line breaks at both ends) looks like a secret, testing
// in order: a PEM private key (texts of any length), then — only for texts of at most 4000
// characters — a JSON web token, an API key of a well-known service, a card number, a
// high-entropy token. nullopt for ordinary text. Linear in the text's length.
std::optional<SensitiveReason> detect(std::string_view text);

// The whole text is 13 to 24 digits, spaces and hyphens, starting and ending with a digit, holding
// 13 to 19 digits of at least two different values that pass the Luhn check.
bool isCreditCard(std::string_view text);

// The Luhn check over digit values 0…9 (every second digit from the right doubled).
bool luhnValid(const std::vector<int>& digits);

// Shannon entropy in bits per character; 0 for the empty text.
double entropy(std::string_view text);

// 20 to 128 ASCII characters without white space, not a URL, path, hex string or UUID, with at
// least one digit and one letter, and an entropy of at least 3.7 bits per character.
bool isHighEntropyToken(std::string_view text);

// The first non-empty line of the trimmed text, masked: "••••••" for up to 6 characters, one "•"
// per character for 7 or 8, else its first 3 characters, "•••••" and its last 2.
std::string mask(std::string_view text);

} // namespace wf::SensitiveText
