// All five exports on many threads at once, from the process's first call
// on: the back-end and the CPU feature word are chosen on first use, so
// here they are chosen while the calls race.  Nothing in this program calls
// the library before the threads start (it holds this one test, and the
// expected results come from the reference model), and every result must
// equal the model's.  Under ThreadSanitizer (the tsan preset) a data race
// anywhere in the calls fails the test as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "cases/model_check.h"
#include "cases/random.h"
#include "reference/base64.h"
#include "reference/qp.h"
#include "support/native_api.h"
#include "talvine_version.h"

namespace {

using namespace talvine::cases;
namespace ref = talvine::reference;
using talvine::support::kNativeApi;

constexpr int kThreads = 16;
constexpr int kRounds = 20;
constexpr int kRandomCasesPerThread = 100;
constexpr std::size_t kTextBytes = 20000;  // long enough for every block kernel
constexpr char kTable[] = "aAbB\xC0\xE0=-";

// A call of each export over long texts, with the model's answer worked out
// now, before any thread starts.
std::vector<std::function<std::string()>> calls_with_answers() {
    Random rng(0x7EAD5u);
    const std::string bytes = rng.bytes(kTextBytes, "");
    const auto n = static_cast<std::int32_t>(bytes.size());
    const ref::Output encoded = ref::encode(bytes, n, 76);
    const ref::Output b64 = ref::decode_b64(kTable, encoded.written);
    const std::string qp_text = rng.bytes(kTextBytes, "==\n\r09AFafG xyz\xC1");
    const ref::Output qp = ref::decode_qp(kTable, qp_text);
    const std::string prose = rng.bytes(kTextBytes, "abcdefgh \xC0\xC1");
    const ref::Output translated = xlt_model(kTable, prose, 0, 1);
    return {
        [] {
            const std::int32_t version = kNativeApi.get_version();
            return version == TALVINE_DLL_VERSION ? std::string() : "version " + std::to_string(version);
        },
        [=] { return xlt_differs(kNativeApi, translated, kTable, prose, 0, 1); },
        [=] { return encode_differs(kNativeApi, encoded, bytes, n, 76); },
        [=] { return decode_differs(kNativeApi.decode_b64, b64, "Base64 decode", kTable, encoded.written, false); },
        [=] { return decode_differs(kNativeApi.decode_qp, qp, "quoted-printable decode", kTable, qp_text, true); },
    };
}

TEST(Threads, EveryExportOnManyThreadsFromTheFirstCall) {
    const std::vector<std::function<std::string()>> calls = calls_with_answers();
    std::latch start(kThreads);
    std::vector<std::string> first_failure(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread starts with another export, so every one of them
            // may be the first call of the process.
            std::string &failure = first_failure[t];
            for (int round = 0; round < kRounds && failure.empty(); ++round)
                for (std::size_t k = 0; k < calls.size() && failure.empty(); ++k)
                    failure = calls[(t + k) % calls.size()]();
            if (failure.empty())
                for (std::string &f : run_random_cases(kNativeApi, kRandomCasesPerThread)) failure += f;
        });
    for (std::thread &t : pool) t.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(first_failure[t], "") << "on thread " << t;
    // And once more on one thread, now that the choice is made.
    for (const auto &call : calls) EXPECT_EQ(call(), "");
}

}  // namespace
