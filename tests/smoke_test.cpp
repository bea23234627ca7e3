/*
 * Round-trips a short text through Base64 with line breaks.
 */
#include <gtest/gtest.h>
#include <string>
#include "talvine.h"
TEST(Smoke, RoundTrip) {
    char out[64] = {};
    char *p = out;
    int32_t len = -5;
    // 12 bytes give 16 symbols plus 4 line breaks.
    EXPECT_EQ(fnEncoderB64(nullptr, "Hello, world", 0, &p, &len, 4), 20);
    EXPECT_EQ(std::string(out, 20), "SGVs\nbG8s\nIHdv\ncmxk\n");
    char dec[64] = {};
    char *q = dec;
    // The zero fill of out ends the text.
    EXPECT_EQ(fnDecoderB64("", out, &q, &len), 0);
    EXPECT_EQ(std::string(dec, len), "Hello, world");
    EXPECT_EQ(fnGetDLLVer(), 241);
}
