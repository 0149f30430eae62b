// A snippet file given to `snippets import`: what it adds, and the export of the result, which
// must import again to the very same list.

#include "core/config/log.h"
#include "core/snippets/snippet_store.h"
#include "fuzz/fuzz_check.h"
#include "support/manual_main_queue.h"

#include <tuple>

using namespace wf;

namespace {

std::vector<std::tuple<std::string, std::string, std::string>> contents(const SnippetStore& store)
{
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    for (const auto& s : store.snippets())
        out.emplace_back(s.title, s.text, s.folder);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    static const bool quiet = (log::setSink([](log::Level, std::string_view) {}), true);
    (void)quiet;
    static ManualMainQueue clock;
    SnippetStore store(std::nullopt, clock);
    const auto added = store.importData(Bytes(data, data + size));
    if (!added) {
        WF_FUZZ_CHECK(store.snippets().empty());
        return 0;
    }
    WF_FUZZ_CHECK(*added == store.snippets().size());
    // Importing the same file again adds nothing.
    WF_FUZZ_CHECK(store.importData(Bytes(data, data + size)).value() == 0);
    (void)store.folders();

    const auto exported = store.exportData();
    WF_FUZZ_CHECK(exported.ok());
    SnippetStore other(std::nullopt, clock);
    WF_FUZZ_CHECK(other.importData(*exported).value() == *added);
    WF_FUZZ_CHECK(contents(other) == contents(store));
    return 0;
}
