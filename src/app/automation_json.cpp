#include "app/automation_json.h"

#include "core/config/settings.h"
#include "core/history/clip_preview.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace wf::AutomationJSON {

namespace {

std::string dump(const nlohmann::json& value)
{
    // Replace rather than throw: entries come from other programs and may hold any bytes.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string_view prefixAtCharacterBoundary(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the sequence that is cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 && maxBytes - end < 3)
        --end;
    return text.substr(0, end);
}

std::vector<std::size_t> fairShares(const std::vector<std::size_t>& sizes, std::size_t budget)
{
    std::vector<std::size_t> order(sizes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Smallest first: each takes at most an even share of what is left.
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return sizes[a] < sizes[b]; });
    std::vector<std::size_t> shares(sizes.size());
    std::size_t left = budget;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t share = left / (order.size() - k);
        shares[order[k]] = std::min(sizes[order[k]], share);
        left -= shares[order[k]];
    }
    return shares;
}

std::string_view reasonName(SensitiveReason reason)
{
    switch (reason) {
    case SensitiveReason::apiKey:
        return "apiKey";
    case SensitiveReason::privateKey:
        return "privateKey";
    case SensitiveReason::jwt:
        return "jwt";
    case SensitiveReason::creditCard:
        return "creditCard";
    case SensitiveReason::highEntropy:
        return "highEntropy";
    }
    return "";
}

std::string history(const std::vector<ClipItem>& items, std::size_t textBudget)
{
    // The texts that may leave the application, and how much of each fits.
    std::vector<std::optional<std::string>> texts;
    std::vector<std::size_t> sizes;
    texts.reserve(items.size());
    for (const ClipItem& item : items) {
        texts.push_back(item.sensitive ? std::nullopt : item.plainText());
        sizes.push_back(texts.back() ? texts.back()->size() : 0);
    }
    const std::vector<std::size_t> shares = fairShares(sizes, textBudget);

    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ClipItem& item = items[i];
        nlohmann::json entry;
        entry["id"] = item.id.text();
        entry["kind"] = std::string(rawValue(item.content.kind()));
        entry["preview"] = preview(item, kPreviewChars);
        if (std::optional<std::string>& text = texts[i]) {
            if (text->size() > shares[i]) {
                text->resize(prefixAtCharacterBoundary(*text, shares[i]).size());
                entry["truncated"] = true;
            }
            entry["text"] = std::move(*text);
        }
        entry["pinned"] = item.pinned;
        entry["source"] = item.source ? nlohmann::json(*item.source) : nlohmann::json(nullptr);
        entry["sensitive"] = item.sensitive
            ? nlohmann::json(std::string(reasonName(*item.sensitive)))
            : nlohmann::json(nullptr);
        entry["expires"] = item.expiresAt.has_value();
        array.push_back(std::move(entry));
    }
    return dump(array);
}

std::string snippets(const std::vector<Snippet>& snippets, std::size_t textBudget)
{
    std::vector<std::size_t> sizes;
    for (const Snippet& snippet : snippets)
        sizes.push_back(snippet.text.size() + snippet.title.size() + snippet.folder.size());
    const std::vector<std::size_t> shares = fairShares(sizes, textBudget);
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < snippets.size(); ++i) {
        const Snippet& snippet = snippets[i];
        // Titles and folders are short by nature; only the text is cut, and never below zero.
        const std::size_t room
            = shares[i] - std::min(shares[i], snippet.title.size() + snippet.folder.size());
        nlohmann::json object = {
            { "id", snippet.id.text() },
            { "title", snippet.title },
            { "text", std::string(prefixAtCharacterBoundary(snippet.text, room)) },
            { "folder", snippet.folder },
        };
        if (snippet.text.size() > room)
            object["truncated"] = true;
        array.push_back(std::move(object));
    }
    return dump(array);
}

std::string texts(const std::vector<std::string>& texts)
{
    return dump(nlohmann::json(texts));
}

} // namespace wf::AutomationJSON
