// The history file as a whole, read with a fixed key. The first byte chooses what the rest is:
// odd, the file's bytes as they are (short, truncated, foreign or altered files); even, a
// plaintext that is sealed under the key first, so the input reaches the decryption, the parse
// and the save that follows a load, as a genuine file does.

#include "core/config/log.h"
#include "core/persistence/aes_gcm.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "fuzz/fuzz_check.h"
#include "support/fixed_key_provider.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <fstream>

using namespace wf;

namespace {

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    WF_FUZZ_CHECK(out.good());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    static const bool quiet = (log::setSink([](log::Level, std::string_view) {}), true);
    (void)quiet;
    static const TemporaryDirectory folder;
    static ManualMainQueue clock;
    static FixedKeyProvider keys;
    if (size == 0)
        return 0;
    const auto file = folder / "history.bin";
    const bool sealFirst = data[0] % 2 == 0;
    ++data;
    --size;
    if (sealFirst) {
        const auto sealed = AesGcm::seal(keys.key().value(), { data, size });
        WF_FUZZ_CHECK(sealed.ok());
        writeFile(file, sealed->data(), sealed->size());
    } else {
        writeFile(file, data, size);
    }

    EncryptedFileHistoryPersistence persistence(file, keys, clock);
    const auto loaded = persistence.load();
    if (loaded.empty())
        return 0;
    // A file that loads is saved again and loads back equal.
    WF_FUZZ_CHECK(persistence.save(loaded).ok());
    EncryptedFileHistoryPersistence again(file, keys, clock);
    WF_FUZZ_CHECK(again.load() == loaded);
    return 0;
}
