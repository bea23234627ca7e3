// talvine_dll_bench: the rows of inputs.h through the library as a host
// sees it, timed by a small harness of its own, so that one source measures
// Talvine.dll under wine (loaded with LoadLibrary, its exports found with
// GetProcAddress) and, built natively, libtalvine.so.
// scripts/bench-dll runs both and sets their rates side by side.
//
//   talvine_dll_bench [--runs N] [--smoke] [--row NAME] [--vs LIBRARY]
//
// Prints one line per row and size: GB/s over the bytes each call reads and
// the time per call, the best of N timed samples (15 by default).  --smoke
// makes every sample a single call, to show quickly that every row runs.
// --row times that row alone, for a profiler.
// --vs also loads another build of the library from the path LIBRARY (a
// libtalvine.so, or a copy of a Talvine.dll under a name of its own, so
// that it is not taken for the one loaded already) and times each row
// through both by turns, sample by sample, so that a slow spell of a shared
// machine weighs on both alike; each line then gives both times and their
// ratio.
// Before timing a row, checks that it writes what the library must write;
// any difference is reported and makes the exit status 1.
#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>

#  include <chrono>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "calls.h"
#include "cp1251_koi8r.h"
#include "inputs.h"

namespace {

using namespace talvine::bench;

struct Size {
    const char *label;
    std::size_t bytes;
};

constexpr Size kSizes[] = {{"64B", 64}, {"64KiB", 64 << 10}, {"1MiB", 1 << 20}};

// A sample lasts at least this long, so that the clock's resolution and a
// stray interruption weigh little.
constexpr double kSampleSeconds = 2e-3;

// The four exports of a loaded library, each looked up by `find` from its
// decorated and its plain name, when it has them all.
template <typename Find>
std::optional<Exports> found(Find find) {
    const Exports library{
        reinterpret_cast<decltype(Exports::translate)>(find("_fnTalvineXLT@16", "fnTalvineXLT")),
        reinterpret_cast<decltype(Exports::encode)>(find("_fnEncoderB64@24", "fnEncoderB64")),
        reinterpret_cast<decltype(Exports::decode_base64)>(find("_fnDecoderB64@16", "fnDecoderB64")),
        reinterpret_cast<decltype(Exports::decode_qp)>(find("_fnDecoderQP@16", "fnDecoderQP")),
    };
    if (!library.translate || !library.encode || !library.decode_base64 || !library.decode_qp) return std::nullopt;
    return library;
}

#ifdef _WIN32
constexpr char kLibrary[] = "Talvine.dll";

double now() {
    static const double ticks_per_second = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticks_per_second;
}

// The exports, found as a host finds them; the DLL stays loaded until the
// process ends.  The 32-bit DLL exports stdcall's decorated names, the
// 64-bit one plain names.
std::optional<Exports> load(const char *path = kLibrary) {
    const HMODULE dll = LoadLibraryA(path);
    if (!dll) return std::nullopt;
    return found([dll](const char *decorated, const char *plain) {
        return reinterpret_cast<void *>(GetProcAddress(dll, sizeof(void *) == 4 ? decorated : plain));
    });
}
#else
constexpr char kLibrary[] = "libtalvine.so";

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The library that the program links, or the build at `path`, which
// brings its own copy of every symbol.
std::optional<Exports> load(const char *path = nullptr) {
    if (path == nullptr) return Exports{fnTalvineXLT, fnEncoderB64, fnDecoderB64, fnDecoderQP};
    void *const so = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!so) return std::nullopt;
    return found([so](const char *, const char *plain) { return dlsym(so, plain); });
}
#endif

// Seconds per call through each library: the best of `runs` samples, each
// of as many calls as last `sample_seconds` through the first, the samples
// of the libraries taken by turns.
std::vector<double> seconds_per_call(const std::vector<Exports> &libraries, Op op, const Input &in, int runs,
                                     double sample_seconds) {
    Buffer out = output_for(in);
    const auto sample = [&](const Exports &library, long calls) {
        const double start = now();
        for (long i = 0; i < calls; ++i) call(library, op, in, out.data());
        return now() - start;
    };
    long calls = 1;
    while (sample(libraries.front(), calls) < sample_seconds) calls *= 2;
    std::vector<double> best(libraries.size(), std::numeric_limits<double>::infinity());
    for (int r = 0; r < runs; ++r)
        for (std::size_t k = 0; k < libraries.size(); ++k)
            best[k] = std::min(best[k], sample(libraries[k], calls) / static_cast<double>(calls));
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 15;
    double sample_seconds = kSampleSeconds;
    std::string_view only;
    const char *other = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            runs = 1;
            sample_seconds = 0;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--row") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--vs") == 0 && i + 1 < argc) {
            other = argv[++i];
        } else {
            std::fprintf(stderr, "usage: talvine_dll_bench [--runs N] [--smoke] [--row NAME] [--vs LIBRARY]\n");
            return 1;
        }
    }
    const std::optional<Exports> library = load();
    const std::optional<Exports> vs = other ? load(other) : std::nullopt;
    if (!library || (other && !vs)) {
        std::fprintf(stderr, "talvine_dll_bench: %s: cannot load it or find its exports\n", library ? other : kLibrary);
        return 1;
    }
    std::vector<Exports> libraries{*library};
    if (vs) libraries.push_back(*vs);

    if (other)
        std::printf("# ns per call through %s and through %s, the best of %d samples of each taken by turns,"
                    " and their ratio (above 1: %s is the faster)\n",
                    kLibrary, other, runs, kLibrary);
    else
        std::printf("# %s: GB/s over the bytes each call reads and ns per call, the best of %d samples\n", kLibrary,
                    runs);
    int failures = 0;
    for (const Row &row : kRows) {
        if (!only.empty() && only != row.name) continue;
        for (const Size &size : kSizes) {
            const Input in = make_input(row.op, size.bytes, kCp1251ToKoi8r);
            bool exact = true;
            for (const Exports &each : libraries) {
                Buffer out = output_for(in);
                exact = exact && std::string_view(out.data(), call(each, row.op, in, out.data())) == in.expected;
            }
            if (!exact) {
                std::printf("FAIL %s %s: the output differs from what the library must write\n", row.name, size.label);
                ++failures;
                continue;
            }
            const std::vector<double> seconds = seconds_per_call(libraries, row.op, in, runs, sample_seconds);
            if (other)
                std::printf("%-16s %-6s %10.1f ns %10.1f ns  %6.3f\n", row.name, size.label, seconds[0] * 1e9,
                            seconds[1] * 1e9, seconds[1] / seconds[0]);
            else
                std::printf("%-16s %-6s %8.3f GB/s %10.1f ns\n", row.name, size.label,
                            static_cast<double>(in.size()) / seconds[0] / 1e9, seconds[0] * 1e9);
        }
    }
    return failures ? 1 : 0;
}
