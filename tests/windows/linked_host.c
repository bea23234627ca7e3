/* A plain C program linked with an import library instead of loading the
 * DLL itself: talvine.h's declarations must reach the exports.  It is built
 * twice, by mingw-w64 against libTalvine.dll.a and for the MSVC target
 * against Talvine.lib.  Prints one line per failure; exit status 0 only when
 * there is none. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "talvine.h"
#include "talvine_version.h"

#define CANARY ((char)0xCC)

static int failures = 0;
static char buffer[64];

static void fail(const char *what) {
    printf("FAIL %s\n", what);
    ++failures;
}

/* A buffer of canaries and the host's pointer variable to it. */
static char *fresh_output(void) {
    memset(buffer, CANARY, sizeof buffer);
    return buffer;
}

/* The buffer holds `want` (`stored` bytes, of which the host is told
 * `reported`), the canary after it, and the pointer variable still points
 * at its first byte. */
static void expect_output(const char *what, const char *out, const char *want, int32_t stored, int32_t reported,
                          int32_t got_reported, int32_t result, int32_t want_result) {
    if (out != buffer) fail(what);
    else if (got_reported != reported || result != want_result) fail(what);
    else if (memcmp(buffer, want, (size_t)stored) != 0 || buffer[stored] != CANARY) fail(what);
}

static void check_encoder(void) {
    int32_t length = -1;
    char *out = fresh_output();
    int32_t result = fnEncoderB64(NULL, "Man", 0, &out, &length, 0);
    expect_output("fnEncoderB64 'Man'", out, "TWFu", 4, 4, length, result, 4);

    out = fresh_output();
    result = fnEncoderB64(NULL, "Hello, world", 0, &out, &length, 4);
    expect_output("fnEncoderB64 lines of 4", out, "SGVs\nbG8s\nIHdv\ncmxk\n", 20, 20, length, result, 20);

    /* A positive count runs over zero bytes. */
    out = fresh_output();
    result = fnEncoderB64(NULL, "a\0b", 3, &out, &length, 0);
    expect_output("fnEncoderB64 count 3 over a zero byte", out, "YQBi", 4, 4, length, result, 4);

    out = fresh_output();
    result = fnEncoderB64(NULL, "abc", -1, &out, &length, 0);
    expect_output("fnEncoderB64 count -1", out, "", 0, 0, length, result, 0);
}

static void check_decoders(void) {
    int32_t length = -1;
    char *out = fresh_output();
    /* Six symbols: four bytes and an incomplete one, which is not translated. */
    int32_t result = fnDecoderB64("aAdD", "YWJj\nZA", &out, &length);
    expect_output("fnDecoderB64 with a table", out, "AbcD\0", 5, 4, length, result, 4);

    /* 'TWE' leaves bits over: 'M', 'a' and an incomplete byte, 2 reported. */
    out = fresh_output();
    result = fnDecoderB64("", "TWE", &out, &length);
    expect_output("fnDecoderB64 'TWE'", out, "Ma\0", 3, 2, length, result, 0);

    out = fresh_output();
    result = fnDecoderQP("", "=41=\nb=3d", &out, &length);
    expect_output("fnDecoderQP", out, "Ab=", 3, 3, length, result, 0);

    /* "=E4" is 0xE4, which the table turns into 'a'. */
    out = fresh_output();
    result = fnDecoderQP("\xE4" "a", "J=E4rvi=\nranta", &out, &length);
    expect_output("fnDecoderQP with a table", out, "Jarviranta", 10, 10, length, result, 10);
}

static void check_translator(void) {
    char *out = fresh_output();
    memcpy(buffer, "ABCab", 6);
    if (fnTalvineXLT("AaBb", &out, 0, 1) != 5 || out != buffer || memcmp(buffer, "abCab", 6) != 0)
        fail("fnTalvineXLT forward, count 0");
    if (fnTalvineXLT("AaBb", &out, 4, 0) != 4 || out != buffer || memcmp(buffer, "ABCAb", 6) != 0)
        fail("fnTalvineXLT reverse, count 4");
}

int main(void) {
    if (fnGetDLLVer() != TALVINE_DLL_VERSION) fail("fnGetDLLVer");
    check_encoder();
    check_decoders();
    check_translator();
    if (failures) return 1;
    printf("all checks passed\n");
    return 0;
}
