#include "app/automation_json.h"

#include "core/config/settings.h"
#include "core/history/clip_preview.h"

#include <nlohmann/json.hpp>

namespace wf::AutomationJSON {

namespace {

std::string dump(const nlohmann::json& value)
{
    // Replace rather than throw: entries come from other programs and may hold any bytes.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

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

std::string history(const std::vector<ClipItem>& items)
{
    nlohmann::json array = nlohmann::json::array();
    for (const ClipItem& item : items) {
        nlohmann::json entry;
        entry["id"] = item.id.text();
        entry["kind"] = std::string(rawValue(item.content.kind()));
        entry["preview"] = preview(item, kPreviewChars);
        if (!item.sensitive) {
            if (auto text = item.plainText())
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

std::string snippets(const std::vector<Snippet>& snippets)
{
    nlohmann::json array = nlohmann::json::array();
    for (const Snippet& snippet : snippets) {
        array.push_back({
            { "id", snippet.id.text() },
            { "title", snippet.title },
            { "text", snippet.text },
            { "folder", snippet.folder },
        });
    }
    return dump(array);
}

} // namespace wf::AutomationJSON
