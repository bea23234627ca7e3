// talvine_bench: every row of inputs.h on each of the library's back-ends,
// beside peer libraries, plain loops and a naive bit-serial coder on the
// same inputs, and memcpy at the same sizes, all in one run.  The rates
// count the bytes that each call reads; the closing summary sets them
// against memcpy's and the peers', with the goals beside (goals.cpp).
//
// Benchmarks are named row/coder/size, e.g. decode/avx2/1MiB, so that
// --benchmark_filter=/64B$ picks the smallest size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calls.h"
#include "charset_pairs.h"
#include "cp1251_koi8r.h"
#include "inputs.h"
#include "peers.h"
#include "platform/backend.h"
#include "summary.h"

namespace talvine::bench {
namespace {

constexpr Exports kLinked{fnTalvineXLT, fnEncoderB64, fnDecoderB64, fnDecoderQP};

struct Size {
    const char *label;
    std::size_t bytes;
};

constexpr Size kSizes[] = {
    {"64B", 64}, {"1KiB", 1 << 10}, {"64KiB", 64 << 10}, {"1MiB", 1 << 20}, {"16MiB", 16 << 20},
};

// The CP1251 to KOI8-R pairs of the translation rows, from iconv.
std::string g_pairs;

// The input of one row and size, made when its first benchmark runs and
// kept until another is wanted: the benchmarks of a row and size run one
// after the other, and the 16 MiB inputs are large.
const Input &input_for(Op op, std::size_t size) {
    static std::optional<std::pair<Op, std::size_t>> made;
    static Input input;
    if (made != std::pair(op, size)) {
        input = make_input(op, size, g_pairs);
        made = std::pair(op, size);
    }
    return input;
}

// Whether `run` writes what the library must write for `in`: exactly, or
// for a peer's Base64 text with the padding and line breaks taken out,
// which peers place otherwise.
template <typename Run>
bool writes_expected(Op op, const Input &in, Run run, bool exact) {
    Buffer buffer = output_for(in);
    std::string out(buffer.data(), run(in, buffer.data()));
    if (exact || !writes_base64(op)) return out == in.expected;
    std::string expected = in.expected;
    for (std::string *text : {&out, &expected}) std::erase_if(*text, [](char c) { return c == '=' || c == '\n'; });
    return out == expected;
}

void count_rates(benchmark::State &state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <typename Run>
void measure(benchmark::State &state, Op op, std::size_t size, Run run, bool exact) {
    const Input &in = input_for(op, size);
    if (!writes_expected(op, in, run, exact)) {
        state.SkipWithError("the output differs from what the library must write");
        return;
    }
    Buffer out = output_for(in);
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(in, out.data()));
        benchmark::ClobberMemory();
    }
    count_rates(state, in.size());
}

void register_all() {
    for (const Size &size : kSizes)
        benchmark::RegisterBenchmark((std::string("memcpy/libc/") + size.label).c_str(),
                                     [bytes = size.bytes](benchmark::State &state) {
                                         const Buffer in(std::string(bytes, 'x'), bytes);
                                         Buffer out({}, bytes);
                                         benchmark::DoNotOptimize(out.data());
                                         for (auto _ : state) {
                                             std::memcpy(out.data(), in.data(), bytes);
                                             benchmark::ClobberMemory();
                                         }
                                         count_rates(state, bytes);
                                     });
    for (const Row &row : kRows) {
        for (const Size &size : kSizes) {
            const auto add = [&](const char *coder, auto body) {
                const std::string name = std::string(row.name) + "/" + coder + "/" + size.label;
                benchmark::RegisterBenchmark(name.c_str(), body);
            };
            for (const Backend *be : all_backends()) {
                if (!runs_here(*be)) continue;
                add(be->name, [be, op = row.op, bytes = size.bytes](benchmark::State &state) {
                    use_backend(*be);
                    const auto ours = [op](const Input &in, char *out) { return call(kLinked, op, in, out); };
                    measure(state, op, bytes, ours, true);
                });
            }
            for (const Peer &peer : peers()) {
                if (peer.op != row.op || size.bytes > peer.max_size) continue;
                add(peer.name, [peer, bytes = size.bytes](benchmark::State &state) {
                    measure(state, peer.op, bytes, peer.run, false);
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

    bench::g_pairs = bench::charset_pairs("CP1251", "KOI8-R");
    if (bench::g_pairs != bench::kCp1251ToKoi8r) {
        std::fprintf(stderr,
                     "talvine_bench: iconv's CP1251 to KOI8-R pairs (%zu) differ from bench/cp1251_koi8r.h,"
                     " which the Windows benchmark uses; bench/cp1251_koi8r.sh remakes it\n",
                     bench::g_pairs.size() / 2);
        return 1;
    }

    // A shorter default than Google Benchmark's 0.5 s keeps a whole run to
    // a couple of minutes.
    std::vector<char *> args(argv, argv + argc);
    static char default_min_time[] = "--benchmark_min_time=0.2";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strstr(a, "--benchmark_min_time") == a; }))
        args.insert(args.begin() + 1, default_min_time);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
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
