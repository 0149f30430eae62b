// The decrypted history file: the JSON envelope and its records, as the store restores them.

#include "core/config/log.h"
#include "core/history/clip_item.h"
#include "core/persistence/history_json.h"
#include "fuzz/fuzz_check.h"
#include "support/header_only_image_codec.h"

#include <string_view>

using namespace wf;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    static const bool quiet = (log::setSink([](log::Level, std::string_view) {}), true);
    (void)quiet;
    auto records = HistoryJson::decodeEnvelope({ reinterpret_cast<const char*>(data), size });
    if (!records)
        return 0;
    // What was read is written back the same way and reads back equal: a restored history
    // survives the next save unchanged.
    const std::string again = HistoryJson::encodeEnvelope(*records);
    const auto reread = HistoryJson::decodeEnvelope(again);
    WF_FUZZ_CHECK(reread.has_value());
    WF_FUZZ_CHECK(*reread == *records);
    WF_FUZZ_CHECK(HistoryJson::encodeEnvelope(*reread) == again);

    const HeaderOnlyImageCodec codec;
    for (const auto& record : *records) {
        if (auto item = record.makeItem(codec))
            WF_FUZZ_CHECK(item->createdSeq == record.createdSeq);
    }
    return 0;
}
