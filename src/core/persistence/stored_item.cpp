#include "core/persistence/stored_item.h"

#include "core/history/clip_item.h"
#include "core/history/sensitive_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace wf {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr std::int64_t referenceDateUnixSeconds = 978'307'200;

} // namespace

double secondsSinceReferenceDate(TimePoint date)
{
    using namespace std::chrono;
    const auto sinceReference = date.time_since_epoch() - seconds(referenceDateUnixSeconds);
    // Whole seconds and the rest apart: far from 2001 the count of nanoseconds is too large for a
    // double to hold to the microsecond, and a date would move a little at every save.
    const auto whole = duration_cast<seconds>(sinceReference);
    const auto rest = duration_cast<nanoseconds>(sinceReference - whole);
    return double(whole.count()) + double(rest.count()) / 1e9;
}

namespace {

// The clock's range in seconds since the reference date, a second inside its ends so that
// rounding to the microsecond cannot step over them. At the early end it is narrower than the
// clock by the 31 years from 1970 to the reference date, so that secondsSinceReferenceDate (which
// counts from 2001 in nanoseconds) cannot overflow either.
double earliestReferenceSeconds()
{
    using namespace std::chrono;
    return duration<double>(TimePoint::min().time_since_epoch()).count() + 1;
}

double latestReferenceSeconds()
{
    using namespace std::chrono;
    return duration<double>(TimePoint::max().time_since_epoch()).count()
        - double(referenceDateUnixSeconds) - 1;
}

} // namespace

bool isRepresentableReferenceSeconds(double seconds)
{
    // Written so that NaN fails both comparisons.
    return seconds >= earliestReferenceSeconds() && seconds <= latestReferenceSeconds();
}

TimePoint dateFromReferenceSeconds(double seconds)
{
    using namespace std::chrono;
    // Converting a value beyond the clock's range would overflow its nanosecond count.
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, earliestReferenceSeconds(), latestReferenceSeconds());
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

} // namespace wf
