// talvine_bench: what the exports do, per back-end, against peer libraries
// and a naive bit-serial coder on the same inputs, at a table of sizes.  The
// rates count the bytes that each call reads; a summary at the end sets the
// library's default back-end against every peer.
//
// Benchmarks are named operation/coder/size, e.g. decode/avx2/1MiB, so that
// --benchmark_filter=/64B$ picks the smallest size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "inputs.h"
#include "peers.h"
#include "summary.h"
#include "talvine.h"

namespace talvine::bench {
namespace {

const char *text(const std::uint8_t *p) { return reinterpret_cast<const char *>(p); }

template <std::int32_t kLineLen>
std::size_t our_encode(const std::uint8_t *in, std::size_t n, std::uint8_t *out) {
    char *o = reinterpret_cast<char *>(out);
    std::int32_t len = 0;
    fnEncoderB64(nullptr, text(in), static_cast<std::int32_t>(n), &o, &len, kLineLen);
    return static_cast<std::size_t>(len);
}

std::size_t our_decode(const std::uint8_t *in, std::size_t, std::uint8_t *out) {
    char *o = reinterpret_cast<char *>(out);
    std::int32_t len = 0;
    fnDecoderB64("", text(in), &o, &len);
    return static_cast<std::size_t>(len);
}

std::size_t our_decode_qp(const std::uint8_t *in, std::size_t, std::uint8_t *out) {
    char *o = reinterpret_cast<char *>(out);
    std::int32_t len = 0;
    fnDecoderQP("", text(in), &o, &len);
    return static_cast<std::size_t>(len);
}

// Translates `out`, which holds a copy of the input, in place; the swap
// table makes every call do the same work.
std::size_t our_translate(const std::uint8_t *, std::size_t n, std::uint8_t *out) {
    char *o = reinterpret_cast<char *>(out);
    return static_cast<std::size_t>(fnTalvineXLT(swap_table(), &o, static_cast<std::int32_t>(n), 1));
}

struct Operation {
    Op op;
    const char *name;
    Coder ours;
};

constexpr Operation kOperations[] = {
    {Op::Encode, "encode", our_encode<0>},          {Op::EncodeLines, "encode-w76", our_encode<76>},
    {Op::Decode, "decode", our_decode},             {Op::DecodeLines, "decode-w76", our_decode},
    {Op::DecodeQp, "qp-decode", our_decode_qp},     {Op::Translate, "translate", our_translate},
};

struct Size {
    const char *label;
    std::size_t bytes;
};

constexpr Size kSizes[] = {{"64B", 64}, {"4KiB", 4 << 10}, {"1MiB", 1 << 20}};

// What a coder writes for `in`, with the padding and line breaks that some
// peers add taken out, so that every coder can be checked against ours.
std::string essence(Coder run, const Input &in) {
    std::string out(2 * in.size() + 64, '\0');
    out.resize(run(in.data(), in.size(), reinterpret_cast<std::uint8_t *>(out.data())));
    std::erase_if(out, [](char c) { return c == '=' || c == '\n'; });
    return out;
}

// Runs `run` over `in` as often as the library asks, after checking that it
// writes what the library writes (when there is something to compare).
void measure(benchmark::State &state, const Input &in, Coder run, const std::optional<std::string> &expected) {
    std::vector<std::uint8_t> out(2 * in.size() + 64);
    std::copy_n(in.data(), in.size(), out.begin());  // what our_translate works on
    if (expected && essence(run, in) != *expected) {
        state.SkipWithError("the output differs from the library's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(in.data(), in.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

void register_all() {
    for (const Operation &operation : kOperations) {
        for (const Size &size : kSizes) {
            auto in = std::make_shared<const Input>(make_input(operation.op, size.bytes));
            // Translating in place changes its input, so it has nothing to
            // compare; the others are compared with the default back-end.
            std::optional<std::string> expected;
            if (operation.op != Op::Translate) expected = essence(operation.ours, *in);
            const auto add = [&](const std::string &coder, auto body) {
                const std::string name = std::string(operation.name) + "/" + coder + "/" + size.label;
                benchmark::RegisterBenchmark(name.c_str(), body);
            };
            for (const Backend *be : all_backends()) {
                if (!runs_here(*be)) continue;
                add(be->name, [be, in, run = operation.ours, expected](benchmark::State &state) {
                    use_backend(*be);
                    measure(state, *in, run, expected);
                });
            }
            for (const Peer &peer : peers()) {
                if (peer.op != operation.op) continue;
                add(peer.name, [in, run = peer.run, expected](benchmark::State &state) {
                    measure(state, *in, run, expected);
                });
            }
        }
    }
}

}  // namespace
}  // namespace talvine::bench

int main(int argc, char **argv) {
    using namespace talvine;
    // The back-end the library picks by itself, before any is forced.
    const std::string chosen = backend().name;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::register_all();

    std::vector<std::string> ours;
    for (const Backend *be : all_backends())
        if (runs_here(*be)) ours.emplace_back(be->name);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary(stdout, ours, chosen);
    benchmark::Shutdown();
    return 0;
}
