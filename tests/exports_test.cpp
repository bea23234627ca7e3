// Every known-answer row and every guard-page bound, through the exports as
// a host calls them, on every back-end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases/bounds.h"
#include "cases/check.h"
#include "cases/offsets.h"
#include "support/backends.h"
#include "support/native_api.h"
#include "talvine_version.h"

namespace {

using namespace talvine::cases;
using talvine::support::for_each_backend;
using talvine::support::kNativeApi;

// Runs a whole table of known-answer rows once per back-end. A row passes when `check` gives an
// empty string; otherwise the string describes the failure and becomes the message. EXPECT rather
// than ASSERT lets the rows after a failing one still run.
template <typename Rows>
void expect_rows_pass(const Rows &rows) {
    for_each_backend([&] {
        for (const auto &row : rows) {
            const std::string failure = check(kNativeApi, row);
            EXPECT_TRUE(failure.empty()) << failure;
        }
    });
}

TEST(Exports, VersionQueryAnswers241BeforeAndAfterEveryOtherCall) {
    // The header's number must follow from its two parts, while the export is compared with the
    // literal 241, so a new version number needs both literals in this test changed.
    EXPECT_EQ(TALVINE_DLL_VERSION, TALVINE_VERSION_MAJOR * 100 + TALVINE_VERSION_MINOR);
    EXPECT_EQ(kNativeApi.get_version(), 241);
    // Only the calls matter here, as something that could disturb the version answer; the failures
    // returned are reported by RunAllCasesFindsNoFailure.
    run_all_cases(kNativeApi);
    EXPECT_EQ(kNativeApi.get_version(), 241);
}

TEST(Exports, TranslatorCases) { expect_rows_pass(kXltCases); }
TEST(Exports, EncoderCases) { expect_rows_pass(kEncodeCases); }
TEST(Exports, Base64DecoderCases) { expect_rows_pass(kDecodeB64Cases); }
TEST(Exports, QuotedPrintableDecoderCases) { expect_rows_pass(kDecodeQpCases); }

// Unlike the table tests above, this one makes a single call outside `for_each_backend`.
TEST(Exports, RunAllCasesFindsNoFailure) {
    const std::vector<std::string> failures = run_all_cases(kNativeApi);
    for (const std::string &f : failures) ADD_FAILURE() << f;
}

TEST(Exports, GuardPagesCatchNoReadOrWritePastTheBounds) {
    for_each_backend([] {
        for (const std::string &f : run_bound_checks(kNativeApi)) ADD_FAILURE() << f;
    });
}

TEST(Exports, EveryAlignmentStaysWithinTheBounds) {
    for_each_backend([] {
        for (const std::string &f : run_offset_sweeps(kNativeApi)) ADD_FAILURE() << f;
    });
}

}  // namespace
