#include "core/persistence/stored_item.h"

#include "core/base/base64.h"
#include "core/history/clip_item.h"
#include "core/history/sensitive_text.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>
#include <type_traits>

namespace wf {

namespace {

using Json = nlohmann::json;

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr std::int64_t referenceDateUnixSeconds = 978'307'200;
// Dates further out than this (about ±3,000 years) cannot be a capture time and would
// overflow the clock's representation.
constexpr double maxReferenceSeconds = 1e11;

constexpr std::array<std::string_view, 6> kindNames { "text", "rich", "image", "files", "pdf",
    "url" };

std::optional<StoredItem::Kind> kindNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kindNames.size(); ++i)
        if (kindNames[i] == name)
            return static_cast<StoredItem::Kind>(i);
    return std::nullopt;
}

Error invalid(std::string_view key)
{
    return Error { "invalid \"" + std::string(key) + "\"" };
}

// Present and not null.
const Json* member(const Json& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Reads an optional string member into `out`; false when it holds another type.
bool readOptionalString(const Json& object, std::string_view key, std::optional<std::string>& out)
{
    const Json* value = member(object, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    out = value->get<std::string>();
    return true;
}

bool readInteger(const Json& object, std::string_view key, std::int64_t& out)
{
    const Json* value = member(object, key);
    if (!value)
        return false;
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        out = static_cast<std::int64_t>(unsignedValue);
        return true;
    }
    if (!value->is_number_integer())
        return false;
    out = value->get<std::int64_t>();
    return true;
}

} // namespace

double secondsSinceReferenceDate(TimePoint date)
{
    using namespace std::chrono;
    const auto sinceReference = date.time_since_epoch() - seconds(referenceDateUnixSeconds);
    return duration<double>(sinceReference).count();
}

TimePoint dateFromReferenceSeconds(double seconds)
{
    using namespace std::chrono;
    const auto micro = microseconds(std::llround(seconds * 1e6));
    return TimePoint(
        duration_cast<TimePoint::duration>(micro + std::chrono::seconds(referenceDateUnixSeconds)));
}

std::optional<StoredItem> StoredItem::from(const ClipItem& item, std::int64_t maxBinaryBytes)
{
    // A secret never reaches the disk, whatever its kind.
    if (item.sensitive)
        return std::nullopt;

    StoredItem stored;
    const auto fits = [&](const Bytes& bytes) {
        return static_cast<std::int64_t>(bytes.size()) <= maxBinaryBytes;
    };
    bool keep = true;
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, ClipContent::Text>) {
                stored.kind = Kind::text;
                stored.text = content.text;
            } else if constexpr (std::is_same_v<T, ClipContent::Rich>) {
                stored.kind = Kind::rich;
                stored.data = content.rtf;
                stored.text = content.plain;
            } else if constexpr (std::is_same_v<T, ClipContent::Image>) {
                keep = fits(content.png);
                stored.kind = Kind::image;
                if (keep)
                    stored.data = content.png;
            } else if constexpr (std::is_same_v<T, ClipContent::Files>) {
                stored.kind = Kind::files;
                stored.paths = content.paths;
            } else if constexpr (std::is_same_v<T, ClipContent::Pdf>) {
                keep = fits(content.data);
                stored.kind = Kind::pdf;
                if (keep)
                    stored.data = content.data;
            } else {
                static_assert(std::is_same_v<T, ClipContent::Url>);
                stored.kind = Kind::url;
                stored.text = content.string;
            }
        },
        item.content.value);
    if (!keep)
        return std::nullopt;

    stored.date = item.date;
    stored.source = item.source;
    stored.pinned = item.pinned;
    stored.createdSeq = item.createdSeq;
    stored.usedSeq = item.usedSeq;
    stored.recognizedText = item.recognizedText;
    return stored;
}

std::optional<ClipItem> StoredItem::makeItem(const ImageCodec& codec) const
{
    ClipItem item;
    switch (kind) {
    case Kind::text:
        if (!text)
            return std::nullopt;
        item.content = ClipContent::text(*text);
        item.sensitive = SensitiveText::detect(*text);
        break;
    case Kind::url:
        if (!text)
            return std::nullopt;
        item.content = ClipContent::url(*text);
        item.sensitive = SensitiveText::detect(*text);
        break;
    case Kind::rich:
        if (!text || !data)
            return std::nullopt;
        item.content = ClipContent::rich(*data, *text);
        item.sensitive = SensitiveText::detect(*text);
        break;
    case Kind::image:
        if (!data)
            return std::nullopt;
        item.content = ClipContent::image(*data);
        item.thumbnail = ClipItem::makeThumbnail(*data, codec);
        break;
    case Kind::pdf:
        if (!data)
            return std::nullopt;
        item.content = ClipContent::pdf(*data);
        break;
    case Kind::files:
        if (!paths || paths->empty())
            return std::nullopt;
        item.content = ClipContent::files(*paths);
        break;
    }
    item.id = Uuid::random();
    item.date = date;
    item.source = source;
    item.pinned = pinned;
    item.createdSeq = createdSeq;
    item.usedSeq = usedSeq;
    item.recognizedText = recognizedText;
    return item;
}

std::int64_t StoredItem::byteSize() const
{
    std::int64_t size = 0;
    if (data)
        size += static_cast<std::int64_t>(data->size());
    if (text)
        size += static_cast<std::int64_t>(text->size());
    if (paths)
        for (const auto& path : *paths)
            size += static_cast<std::int64_t>(path.size());
    return size;
}

nlohmann::json StoredItem::toJson() const
{
    Json object = Json::object();
    object["kind"] = kindNames[static_cast<std::size_t>(kind)];
    if (text)
        object["text"] = *text;
    if (data)
        object["data"] = base64::encode(*data);
    if (paths)
        object["paths"] = *paths;
    object["date"] = secondsSinceReferenceDate(date);
    if (source)
        object["source"] = *source;
    object["pinned"] = pinned;
    object["createdSeq"] = createdSeq;
    object["usedSeq"] = usedSeq;
    if (recognizedText)
        object["recognizedText"] = *recognizedText;
    return object;
}

Result<StoredItem> StoredItem::fromJson(const nlohmann::json& object)
{
    if (!object.is_object())
        return Error { "record is not an object" };
    StoredItem item;

    const Json* kind = member(object, "kind");
    if (!kind || !kind->is_string())
        return invalid("kind");
    const auto parsedKind = kindNamed(kind->get_ref<const std::string&>());
    if (!parsedKind)
        return invalid("kind");
    item.kind = *parsedKind;

    if (!readOptionalString(object, "text", item.text))
        return invalid("text");
    if (!readOptionalString(object, "source", item.source))
        return invalid("source");
    if (!readOptionalString(object, "recognizedText", item.recognizedText))
        return invalid("recognizedText");

    if (const Json* data = member(object, "data")) {
        if (!data->is_string())
            return invalid("data");
        item.data = base64::decode(data->get_ref<const std::string&>());
        if (!item.data)
            return invalid("data");
    }

    if (const Json* paths = member(object, "paths")) {
        if (!paths->is_array())
            return invalid("paths");
        item.paths.emplace();
        item.paths->reserve(paths->size());
        for (const Json& path : *paths) {
            if (!path.is_string())
                return invalid("paths");
            item.paths->push_back(path.get<std::string>());
        }
    }

    const Json* date = member(object, "date");
    if (!date || !date->is_number() || std::abs(date->get<double>()) > maxReferenceSeconds)
        return invalid("date");
    item.date = dateFromReferenceSeconds(date->get<double>());

    const Json* pinned = member(object, "pinned");
    if (!pinned || !pinned->is_boolean())
        return invalid("pinned");
    item.pinned = pinned->get<bool>();

    if (!readInteger(object, "createdSeq", item.createdSeq))
        return invalid("createdSeq");
    if (!readInteger(object, "usedSeq", item.usedSeq))
        return invalid("usedSeq");
    return item;
}

} // namespace wf
