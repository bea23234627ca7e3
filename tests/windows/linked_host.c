/* A C program linked with the import library instead of loading the DLL
 * itself: talvine.h's declarations must reach the decorated exports. */
#include <stdio.h>
#include <string.h>

#include "talvine.h"
#include "talvine_version.h"

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        printf("FAIL import library: %s\n", what);
        ++failures;
    }
}

int main(void) {
    char buffer[8];
    char *out = buffer;
    int32_t length = -1;

    expect(fnGetDLLVer() == TALVINE_DLL_VERSION, "fnGetDLLVer");

    expect(fnEncoderB64(NULL, "Man", 0, &out, &length, 0) == 4 && length == 4 && memcmp(buffer, "TWFu", 4) == 0,
           "fnEncoderB64");
    expect(fnDecoderB64("aA", "YWJj", &out, &length) == 3 && length == 3 && memcmp(buffer, "Abc", 3) == 0,
           "fnDecoderB64");
    expect(fnDecoderQP("", "=41=\nb", &out, &length) == 0 && length == 2 && memcmp(buffer, "Ab", 2) == 0,
           "fnDecoderQP");
    expect(fnTalvineXLT("aA", &out, 2, 0) == 2 && memcmp(buffer, "ab", 2) == 0, "fnTalvineXLT");
    return failures ? 1 : 0;
}
