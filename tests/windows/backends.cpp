// The library's objects linked into a Windows program, run under wine on
// every back-end that the CPU runs, each forced through the test hook: the
// case tables, the guard-page bounds at every alignment and the seeded
// random cases against the reference model.  Talvine.dll reads no
// configuration and runs on the back-end that it chooses; this program
// reaches the others in the same code, built by the same compiler for the
// same target.  Prints one line per failure; exit status 0 only when there
// is none.
#include <cstdio>
#include <string>
#include <vector>

#include "cases/bounds.h"
#include "cases/check.h"
#include "cases/offsets.h"
#include "cases/random.h"
#include "platform/backend.h"
#include "support/native_api.h"

namespace {

using talvine::support::kNativeApi;

std::vector<std::string> every_check(const talvine::cases::Api &api) {
    std::vector<std::string> failures = talvine::cases::run_all_cases(api);
    for (auto more : {talvine::cases::run_bound_checks(api), talvine::cases::run_offset_sweeps(api),
                      talvine::cases::run_random_cases(api)})
        failures.insert(failures.end(), more.begin(), more.end());
    return failures;
}

}  // namespace

int main() {
    int failures = 0;
    for (const talvine::Backend *b : talvine::all_backends()) {
        if (!talvine::runs_here(*b)) {
            std::printf("back-end %s: not run by this CPU\n", b->name);
            continue;
        }
        talvine::use_backend(*b);
        const std::vector<std::string> found = every_check(kNativeApi);
        for (const std::string &f : found) std::printf("FAIL back-end %s: %s\n", b->name, f.c_str());
        std::printf("back-end %s: %s\n", b->name, found.empty() ? "all checks passed" : "failed");
        failures += static_cast<int>(found.size());
    }
    return failures == 0 ? 0 : 1;
}
