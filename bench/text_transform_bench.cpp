// How long the picker waits for its transform list: `TextTransform::options` on large entries.
// Goal: at most 15 ms for 100 kB and 150 ms for 1 MB, whatever the kind of text.

#include "core/base/base64.h"
#include "core/snippets/text_transform.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

enum Kind { prose, lines, json, base64Text };

// `size` bytes of text of the given kind (cut at a character boundary).
std::string makeText(Kind kind, std::size_t size)
{
    std::string text;
    std::size_t n = 0;
    while (text.size() < size) {
        switch (kind) {
        case prose: // one line: every identifier transform runs over all of it
            text += "Lorem ipsum fooBarBaz dolor, sit AMET café 東京 straße déjà-vu ";
            break;
        case lines:
            text += "  first line of a paragraph\t\r\n\n   \nsecond line, with more words\n";
            break;
        case json:
            text += n == 0 ? "[" : ",";
            text += R"({"id":)" + std::to_string(n)
                + R"(,"name":"item \"quoted\" {x}","tags":["a","b"],"nested":{"v":1.5e3,"e":[]}})";
            break;
        case base64Text:
            text += wf::base64::encode(
                std::string_view("The quick brown fox jumps over the lazy dog. "));
            break;
        }
        ++n;
    }
    if (kind == json)
        return text + "]";
    if (kind == base64Text)
        return text.substr(0, size / 4 * 4);
    // Cut before a UTF-8 continuation byte never splits a character.
    while (size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        ++size;
    return text.substr(0, size);
}

void BM_Options(benchmark::State& state)
{
    const auto text
        = makeText(static_cast<Kind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    std::size_t offered = 0;
    for (auto _ : state) {
        auto options = wf::TextTransform::options(text);
        offered = options.size();
        benchmark::DoNotOptimize(options);
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Options)
    ->ArgNames({ "kind", "bytes" })
    ->ArgsProduct({ { prose, lines, json, base64Text }, { 100'000, 1'000'000 } })
    ->Unit(benchmark::kMillisecond);

// Each conversion alone, to see where the time of `options` goes.
void BM_Transform(benchmark::State& state)
{
    const auto text = makeText(static_cast<Kind>(state.range(0)), 1'000'000);
    const wf::TextTransform transform
        = wf::TextTransform::allCases[static_cast<std::size_t>(state.range(1))];
    state.SetLabel(std::string(transform.rawValue()));
    for (auto _ : state)
        benchmark::DoNotOptimize(transform.transform(text));
}

BENCHMARK(BM_Transform)
    ->ArgNames({ "kind", "case" })
    ->ArgsProduct({ { prose, lines, json, base64Text }, benchmark::CreateDenseRange(0, 14, 1) })
    ->Unit(benchmark::kMillisecond);

} // namespace
