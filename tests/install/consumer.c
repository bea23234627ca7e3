/* A program that uses Talvine as installed, found through CMake's package or
 * through pkg-config: it sizes its buffers with the header's helpers, checks
 * a known answer of each of the five functions, and that the library it runs
 * with is the version of the header it was compiled with. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <talvine.h>

static int failures = 0;

static void expect(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "FAIL %s\n", what);
        ++failures;
    }
}

/* A buffer of the size a helper gives; -1 would be a refused call. */
static char *buffer_of(int64_t size)
{
    expect(size >= 0, "buffer size");
    return malloc(size > 0 ? (size_t)size : 1);
}

int main(void)
{
    const char *text = "Hello, world";
    const char *qp = "J=E4rvi=\nranta";
    char word[] = "banana";
    char *encoded = buffer_of(fnSizeEncoderB64((int64_t)strlen(text), 4));
    char *decoded = buffer_of(fnSizeDecoderB64(4));
    char *recoded = buffer_of(fnSizeDecoderQP((int64_t)strlen(qp)));
    char *out;
    int32_t length = -1;

    expect(fnGetDLLVer() == TALVINE_DLL_VERSION, "fnGetDLLVer answers TALVINE_DLL_VERSION");

    out = encoded;
    expect(fnEncoderB64(NULL, text, 0, &out, &length, 4) == 20 && length == 20 &&
               memcmp(encoded, "SGVs\nbG8s\nIHdv\ncmxk\n", 20) == 0,
           "fnEncoderB64");

    out = decoded;
    expect(fnDecoderB64("aA", "YWJj", &out, &length) == 3 && length == 3 && memcmp(decoded, "Abc", 3) == 0,
           "fnDecoderB64");

    out = recoded;
    expect(fnDecoderQP("\xE4" "a", qp, &out, &length) == 10 && length == 10 &&
               memcmp(recoded, "Jarviranta", 10) == 0,
           "fnDecoderQP");

    out = word;
    expect(fnTalvineXLT("aA", &out, 0, 1) == 6 && strcmp(word, "bAnAnA") == 0, "fnTalvineXLT");

    /* The largest input whose Base64 fits 32 bits, and the first that does
     * not: 8n overflows 32 bits long before either. */
    expect(fnSizeEncoderB64(1610612735, 0) == INT32_MAX, "fnSizeEncoderB64 at the 32-bit limit");
    expect(fnSizeEncoderB64(1610612736, 0) == -1, "fnSizeEncoderB64 past the 32-bit limit");

    free(encoded);
    free(decoded);
    free(recoded);
    if (failures == 0) printf("Talvine %d.%d answers as expected\n", TALVINE_VERSION_MAJOR, TALVINE_VERSION_MINOR);
    return failures != 0;
}
