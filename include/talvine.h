/*
 * talvine.h - transfer encodings for 8-bit text, with a plain C interface.
 *
 * Five functions: a version query, a byte translator driven by a table of
 * byte pairs, a Base64 encoder and two decoders (Base64, quoted-printable)
 * that can run the translator over their output in the same call.
 *
 * Conventions shared by every function:
 *  - Counts, lengths and results are 32-bit signed integers.
 *  - A count (nCount) takes exactly that many bytes when positive, zero bytes
 *    included; 0 means "up to the first zero byte"; a negative count means
 *    that no byte is processed.
 *  - Output goes to the buffer whose address the host keeps in *ppOutput (or
 *    *ppBuffer).  The library writes from the first byte on and never changes
 *    the host's pointer variable.  The number of bytes produced is stored
 *    through pnOutLen.  No function writes a terminating zero; the bytes
 *    after the output keep what they held.
 *  - The library never tests the size of a buffer: the host provides at least
 *    the size that each function states.  It allocates nothing, keeps no
 *    state between calls, and any function may run on several threads at
 *    once as long as the calls share no output buffer or length variable.
 *  - A line break is a single LF (10), in what the library writes and reads.
 *  - A recode table (szTable) is a zero-terminated string of byte pairs: the
 *    byte at each even position is a pair's first byte, the byte after it its
 *    second byte.  Forward translation replaces a first byte by its second
 *    byte, reverse the other way round; the earliest matching pair wins and
 *    replacements never chain.  A last, unpaired byte of a table of odd
 *    length belongs to no pair.  An empty table means "no translation".
 *  - Where an output count would not fit a 32-bit signed integer (inputs of
 *    about 1.5 GiB and more), a function writes nothing, stores 0 and
 *    returns -1; only fnDecoderB64, which measures its text as it decodes
 *    it, has then written the decoded bytes into the buffer all the same.
 *
 * After the declarations, fnSizeEncoderB64, fnSizeDecoderB64 and
 * fnSizeDecoderQP compute each buffer's size here in the header, and
 * talvine_version.h gives the version (TALVINE_DLL_VERSION).
 */
#ifndef TALVINE_H
#define TALVINE_H

#include <stdint.h>

#include "talvine_version.h"

/* The calling convention of every export: stdcall on 32-bit Windows, where
 * the export table carries decorated names (_fnDecoderB64@16, ...), and the
 * platform's C convention elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#  define TALVINE_CALL __stdcall
#else
#  define TALVINE_CALL
#endif

/* On Windows the DLL's export table comes from its .def file, which alone
 * gives the decorated names and ordinals; TALVINE_STATIC is for code linked
 * with the library's objects directly. */
#if defined(TALVINE_STATIC) || (defined(_WIN32) && defined(TALVINE_BUILDING))
#  define TALVINE_EXPORT
#elif defined(_WIN32)
#  define TALVINE_EXPORT __declspec(dllimport)
#else
#  define TALVINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version: 241, for version 2.41. */
TALVINE_EXPORT int32_t TALVINE_CALL fnGetDLLVer(void);

/* Translates bytes of the buffer *ppBuffer in place through szTable:
 * forward when nDirection is exactly 1, reverse for every other value.
 * nCount follows the count rule; with 0 the buffer is measured up to its
 * first zero byte before anything changes.  Only bytes that match a pair are
 * stored, so a buffer none of whose bytes match is never written (it may be
 * read-only).  Returns the count used: nCount when it is not 0 (a negative
 * count included), otherwise the measured length. */
TALVINE_EXPORT int32_t TALVINE_CALL fnTalvineXLT(const char *szTable,
                                                 char **ppBuffer,
                                                 int32_t nCount,
                                                 int32_t nDirection);

/* Encodes the first n bytes of szSource (n from the count rule) as Base64
 * text with no "=" padding: a last group of one byte gives two symbols, of
 * two bytes three.  When nLineLen is positive an LF follows every nLineLen-th
 * complete symbol (counted over the whole text, so a text whose last line is
 * full ends with LF; a partial last symbol is never followed by LF).
 * Buffer: ceil(8n/6) bytes, plus floor(floor(8n/6) / nLineLen) when
 * nLineLen > 0; exactly that many are written and stored through pnOutLen.
 * pReserved is never read.  Returns the stored length (-1 on overflow).
 * The output must not overlap szSource: no in-place encoding. */
TALVINE_EXPORT int32_t TALVINE_CALL fnEncoderB64(const void *pReserved,
                                                 const char *szSource,
                                                 int32_t nCount,
                                                 char **ppOutput,
                                                 int32_t *pnOutLen,
                                                 int32_t nLineLen);

/* Decodes the zero-terminated Base64 text szSource into *ppOutput.  The 64
 * symbols of the standard alphabet form one stream of 6-bit values; LF and
 * every other byte ("=", CR, blanks, 0x80 to 0xFF) add nothing.  With s the
 * number of symbols, floor(6s/8) bytes are decoded and stored through
 * pnOutLen; when 6s is not a multiple of 8 one more, incomplete byte (the
 * left-over bits at its top, zeros below) is written after them and not
 * counted.  Buffer: ceil(6s/8) bytes; ceil(3L/4) always suffices for a text
 * of L bytes.  May decode in place (*ppOutput == szSource).  When szTable is
 * not empty and the count is positive, the decoded bytes are then translated
 * forward and the count is returned; otherwise returns 0. */
TALVINE_EXPORT int32_t TALVINE_CALL fnDecoderB64(const char *szTable,
                                                 const char *szSource,
                                                 char **ppOutput,
                                                 int32_t *pnOutLen);

/* Decodes the zero-terminated quoted-printable text szSource into
 * *ppOutput.  "=" LF is a soft line break and writes nothing, as does "=" as
 * the last byte of the text; "=" and two hexadecimal digits (0-9, A-F, a-f)
 * give one byte; any other "=" is kept as it stands, and every other byte
 * passes unchanged (CR, blanks, 0x80 to 0xFF included).  The decoded count,
 * at most L for a text of L bytes, is stored through pnOutLen and is exactly
 * the number of bytes written.  Buffer: L bytes.  May decode in place.
 * Translation and result as for fnDecoderB64. */
TALVINE_EXPORT int32_t TALVINE_CALL fnDecoderQP(const char *szTable,
                                                const char *szSource,
                                                char **ppOutput,
                                                int32_t *pnOutLen);


/*
 * Buffer sizes, computed in the header: these are inline functions, not
 * exports.  Each takes a length of 64 bits, computes without overflow and
 * returns the bytes that the host provides for the call, or -1 where the
 * library refuses the call because a count it reports would not fit a 32-bit
 * signed integer.  A negative length gives -1 too.
 */

/* fnEncoderB64 over n bytes (the bytes that the count selects, not the count
 * itself) with line length nLineLen: ceil(8n/6) + floor(floor(8n/6) /
 * nLineLen) when nLineLen > 0, exactly the length that the call stores.
 * -1 exactly where the call refuses. */
static inline int64_t fnSizeEncoderB64(int64_t n, int32_t nLineLen)
{
    int64_t length;
    /* ceil(8n/6) >= n, so more than INT32_MAX bytes never fit; below that,
     * 8n needs 34 bits. */
    if (n < 0 || n > INT32_MAX) return -1;
    length = (8 * n + 5) / 6 + (nLineLen > 0 ? 8 * n / 6 / nLineLen : 0);
    return length > INT32_MAX ? -1 : length;
}

/* fnDecoderB64: ceil(3x/4) bytes, where x is either the length L of the text
 * (always enough) or its number s of symbols, the bytes that are one of the
 * 64 (exactly what the call writes: ceil(6s/8)).  -1 where floor(3x/4)
 * exceeds INT32_MAX: given s, exactly where the call refuses; given L, where
 * it may, for a text that long decodes only when fewer of its bytes are
 * symbols, so count them and ask again with s.  A refused call still writes
 * its ceil(6s/8) bytes, so a host that has -1 makes no call. */
static inline int64_t fnSizeDecoderB64(int64_t nLength)
{
    /* 3x/4 as (x/4)*3 plus the remainder's share: 3x would overflow for
     * the largest x. */
    if (nLength < 0 || nLength / 4 * 3 + nLength % 4 * 3 / 4 > INT32_MAX) return -1;
    return nLength / 4 * 3 + (nLength % 4 * 3 + 3) / 4;
}

/* fnDecoderQP over a text of L bytes: L.  -1 where L exceeds INT32_MAX:
 * such a text decodes only when its escapes bring the count within 32
 * bits. */
static inline int64_t fnSizeDecoderQP(int64_t nLength)
{
    return nLength < 0 || nLength > INT32_MAX ? -1 : nLength;
}

#ifdef __cplusplus
}
#endif

#endif /* TALVINE_H */
