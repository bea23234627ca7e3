// Known answers for the five exports, one table per export.  Both hosts run
// them: the native test suite and the Windows host under wine.
//
// Byte strings are string_views, so they may hold zero bytes.  Sources and
// tables are passed zero-terminated (a copy with a zero byte appended).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace talvine::cases {

using namespace std::string_view_literals;

inline constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// fnTalvineXLT over `before` (followed by a zero byte, so that a count of 0
// has one to stop at): the buffer then holds `after`, and `result` comes back.
struct XltCase {
    std::string_view table;
    std::string_view before;
    std::int32_t count;
    std::int32_t direction;
    std::string_view after;
    std::int32_t result;
};

// fnEncoderB64: `text` is written, `stored` goes through pnOutLen.
struct EncodeCase {
    std::string_view source;
    std::int32_t count;
    std::int32_t line_len;
    std::string_view text;
    std::int32_t stored;
    std::int32_t result;
};

inline constexpr int kNoTrailing = -1;

// fnDecoderB64: `counted` (translated) bytes, then the incomplete `trailing`
// byte when the symbols leave bits over.
struct DecodeB64Case {
    std::string_view table;
    std::string_view text;
    std::string_view counted;
    int trailing;
    std::int32_t count;
    std::int32_t result;
};

// fnDecoderQP: exactly `output` is written.
struct DecodeQpCase {
    std::string_view table;
    std::string_view text;
    std::string_view output;
    std::int32_t count;
    std::int32_t result;
};

inline constexpr XltCase kXltCases[] = {
    {"AaBb", "ABCab", 0, 1, "abCab", 5},
    {"AaBb", "ABCab", 0, 2, "ABCAB", 5},
    {"AaBb", "ABCab", 0, 0, "ABCAB", 5},
    {"AaBb", "ABCab", 0, -1, "ABCAB", 5},
    {"AaBb", "ABCab", 0, kMinInt, "ABCAB", 5},
    {"AaBb", "ABCAB", 3, 1, "abCAB", 3},
    {"AaBb", "ABCab", -2, 1, "ABCab", -2},
    {"AaBb", "ABCab", kMinInt, 2, "ABCab", kMinInt},
    {"", "ABCab", 0, 1, "ABCab", 5},
    {"", "ABCab", 4, 1, "ABCab", 4},
    {"", "ABCab", 0, 2, "ABCab", 5},
    // The last byte of a table of odd length belongs to no pair; it used to
    // turn matching bytes into zero bytes.
    {"AaB", "ABCab", 0, 1, "aBCab", 5},
    {"AaB", "ABCab", 0, 2, "ABCAb", 5},
    {"AaB", "BBB", 0, 1, "BBB", 3},
    {"AaB", "aBb", 0, 2, "ABb", 3},
    {"AaBbC", "ABCabc", 0, 1, "abCabc", 6},
    {"A", "ABCab", 0, 1, "ABCab", 5},
    {"A", "ABCab", 0, 2, "ABCab", 5},
    // Replacements never chain; the earliest pair wins.
    {"ABBC", "ABC", 0, 1, "BCC", 3},
    {"ABBC", "ABC", 0, 2, "AAB", 3},
    {"aAAb", "aA", 0, 1, "Ab", 2},
    {"AxAy", "A", 0, 1, "x", 1},
    {"xAyA", "A", 0, 2, "x", 1},
    {"ABBA", "AB", 0, 1, "BA", 2},
    {"ABBA", "AB", 0, 2, "BA", 2},
    {"AAbb", "AxbA", 0, 1, "AxbA", 4},
    {"Ab", "xyz", 0, 1, "xyz", 3},
    // A positive count runs over zero bytes, a count of 0 stops at the first.
    {"Aa", "A\0A\0A"sv, 5, 1, "a\0a\0a"sv, 5},
    {"Aa", "A\0A\0A"sv, 0, 1, "a\0A\0A"sv, 1},
    {"\xC0\xE0\xC1\xE1", "\xC0\xC1\xC2", 0, 1, "\xE0\xE1\xC2", 3},
    {"\xC0\xE0\xC1\xE1", "\xE0\xE1\xE2", 0, 7, "\xC0\xC1\xE2", 3},
    {"\xFF\x01", "\xFF\x01\xFF", 0, 1, "\x01\x01\x01", 3},
    {"Ab", "Ab", 0, 1, "bb", 2},
    {"Ab", "Ab", 0, 257, "AA", 2},
    {"AB", "", 0, 1, "", 0},
    {"AB", "", 0, 2, "", 0},
};

inline constexpr EncodeCase kEncodeCases[] = {
    {"", 0, 0, "", 0, 0},
    {"", 0, 4, "", 0, 0},
    {"M", 0, 0, "TQ", 2, 2},
    {"Ma", 0, 0, "TWE", 3, 3},
    {"Man", 0, 0, "TWFu", 4, 4},
    {"abcdef", 0, 0, "YWJjZGVm", 8, 8},
    {"\xFF", 0, 0, "/w", 2, 2},
    {"\xFF\xFF\xFF", 0, 0, "////", 4, 4},
    {"\x80", 0, 0, "gA", 2, 2},
    {"\xFB\xFF", 0, 0, "+/8", 3, 3},
    {"\xFB\xEF\xBE", 0, 0, "++++", 4, 4},
    {"\0\0\0"sv, 3, 0, "AAAA", 4, 4},
    {"a\0b"sv, 3, 0, "YQBi", 4, 4},
    {"a\0b"sv, 0, 0, "YQ", 2, 2},
    {"abcdef", 2, 0, "YWI", 3, 3},
    {"Man", 2, 0, "TWE", 3, 3},
    {"Man", 1, 0, "TQ", 2, 2},
    {"Man", -1, 0, "", 0, 0},
    {"Man", -100, 4, "", 0, 0},
    {"Man", kMinInt, 4, "", 0, 0},
    {"Man", 0, 4, "TWFu\n", 5, 5},
    {"ManMan", 0, 4, "TWFu\nTWFu\n", 10, 10},
    {"ManMan", 0, 8, "TWFuTWFu\n", 9, 9},
    {"ManMan", 0, 3, "TWF\nuTW\nFu", 10, 10},
    {"ManM", 0, 3, "TWF\nuTQ", 7, 7},
    {"ManMa", 0, 3, "TWF\nuTW\nE", 9, 9},
    {"Mana", 0, 2, "TW\nFu\nYQ", 8, 8},
    {"Mana", 0, 5, "TWFuY\nQ", 7, 7},
    {"Mana", 0, 6, "TWFuYQ", 6, 6},
    {"Man", 0, 1, "T\nW\nF\nu\n", 8, 8},
    {"M", 0, 1, "T\nQ", 3, 3},
    {"Ma", 0, 1, "T\nW\nE", 5, 5},
    {"Man", 0, 100, "TWFu", 4, 4},
    {"Man", 0, -4, "TWFu", 4, 4},
    {"Man", 0, kMinInt, "TWFu", 4, 4},
    {"Hello, world", 0, 4, "SGVs\nbG8s\nIHdv\ncmxk\n", 20, 20},
    {"ManManManManManManManManManManManManManManManManManManMan", 0, 76, "TWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFu\n", 77, 77},
    {"ManManManManManManManManManManManManManManManManManManManM", 0, 76, "TWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFu\nTQ", 79, 79},
    {"ManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManManMan", 0, 76, "TWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFu\n"
     "TWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFu\n", 154, 154},
    // Texts longer than a 32-bit count are refused before a byte is read:
    // the source holds 3 bytes only.
    {"Man", kMaxInt, 0, "", 0, -1},
    {"Man", 1610612736, 0, "", 0, -1},
    {"Man", 805306368, 1, "", 0, -1},
};

// The 512 bytes 0x00 to 0xFF twice, and their text in lines of 76 symbols.
inline constexpr std::array<char, 512> kRamp = [] {
    std::array<char, 512> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i & 0xFF);
    return a;
}();
inline constexpr std::string_view kRampText =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"
    "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\n"
    "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\n"
    "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj\n"
    "5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/wABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhsc\n"
    "HR4fICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj9AQUJDREVGR0hJSktMTU5PUFFSU1RV\n"
    "VldYWVpbXF1eX2BhYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4SFhoeIiYqLjI2O\n"
    "j5CRkpOUlZaXmJmam5ydnp+goaKjpKWmp6ipqqusra6vsLGys7S1tre4ubq7vL2+v8DBwsPExcbH\n"
    "yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/v8\n"sv;

inline constexpr DecodeB64Case kDecodeB64Cases[] = {
    {"", "", "", kNoTrailing, 0, 0},
    {"", "\n", "", kNoTrailing, 0, 0},
    {"", "\n\n", "", kNoTrailing, 0, 0},
    {"", "A", "", 0x00, 0, 0},
    {"", "T", "", 0x4C, 0, 0},
    {"", "TQ", "M", 0x00, 1, 0},
    {"", "TW", "M", 0x60, 1, 0},
    {"", "TWE", "Ma", 0x00, 2, 0},
    {"", "TWF", "Ma", 0x40, 2, 0},
    {"", "TWFu", "Man", kNoTrailing, 3, 0},
    {"", "TWFuT", "Man", 0x4C, 3, 0},
    {"", "TWFuTWFu", "ManMan", kNoTrailing, 6, 0},
    {"", "TW\nFu", "Man", kNoTrailing, 3, 0},
    {"", "T\nWFu", "Man", kNoTrailing, 3, 0},
    {"", "TWF\nu", "Man", kNoTrailing, 3, 0},
    {"", "\nTWFu", "Man", kNoTrailing, 3, 0},
    {"", "TWFu\nTWFu\n", "ManMan", kNoTrailing, 6, 0},
    {"", "TWFu\n\n\n", "Man", kNoTrailing, 3, 0},
    {"", "T\n\nW\nF\nu", "Man", kNoTrailing, 3, 0},
    {"", "AAAA", "\0\0\0"sv, kNoTrailing, 3, 0},
    {"", "/+/+", "\xFF\xEF\xFE", kNoTrailing, 3, 0},
    {"", "////", "\xFF\xFF\xFF", kNoTrailing, 3, 0},
    {"", "gICA", "\x80\x80\x80", kNoTrailing, 3, 0},
    // 'd' is the symbol 29, not a line break.
    {"", "dddd", "\x75\xD7\x5D", kNoTrailing, 3, 0},
    {"", kRampText, {kRamp.data(), kRamp.size()}, 0x00, 512, 0},
    // Bytes that are neither symbols nor LF are ignored: they used to add
    // bits of their own.
    {"", "TQ==", "M", 0x00, 1, 0},
    {"", "TWE=", "Ma", 0x00, 2, 0},
    {"", "=", "", kNoTrailing, 0, 0},
    {"", "TWFu\r\nTWFu\r\n", "ManMan", kNoTrailing, 6, 0},
    {"", " T W\tF u ", "Man", kNoTrailing, 3, 0},
    {"", "\xC1TW\xFF" "Fu\x80", "Man", kNoTrailing, 3, 0},
    {"", "T=W=F=u=T", "Man", 0x4C, 3, 0},
    // Translation runs over the counted bytes only, never the trailing one.
    {"Mm", "TWFu", "man", kNoTrailing, 3, 3},
    {"Mm\x60x", "TW", "m", 0x60, 1, 1},
    {"\xC0\xE0\xE9\xF9", "wOk", "\xE0\xF9", 0x00, 2, 2},
    {"Mm", "TWFu\nTWFu", "manman", kNoTrailing, 6, 6},
    {"AaB", "QUJD", "aBC", kNoTrailing, 3, 3},
    // With nothing decoded there is nothing to translate.
    {"Ll", "T", "", 0x4C, 0, 0},
    {"Aa", "", "", kNoTrailing, 0, 0},
    {"Aa", "\n\n", "", kNoTrailing, 0, 0},
    {"Aa", "\nA\n", "", 0x00, 0, 0},
};

inline constexpr DecodeQpCase kDecodeQpCases[] = {
    {"", "Hello, world!", "Hello, world!", 13, 0},
    {"", "a=3Db", "a=b", 3, 0},
    {"", "=C1=E0", "\xC1\xE0", 2, 0},
    {"", "=FF", "\xFF", 1, 0},
    {"", "=00", "\0"sv, 1, 0},
    {"", "=0A", "\n", 1, 0},
    {"", "ab=\ncd", "abcd", 4, 0},
    {"", "ab=\n", "ab", 2, 0},
    {"", "=\n", "", 0, 0},
    {"", "=\n=\n", "", 0, 0},
    {"", "=\n=41", "A", 1, 0},
    {"", "\xC0\xE9\xFF\x80", "\xC0\xE9\xFF\x80", 4, 0},
    {"", "a\r\nb", "a\r\nb", 4, 0},
    {"", "a_b  \t\nc \r\n", "a_b  \t\nc \r\n", 11, 0},
    {"", "", "", 0, 0},
    // Lower-case digits count like upper-case ones.
    {"", "a=3db", "a=b", 3, 0},
    {"", "=ff", "\xFF", 1, 0},
    {"", "=aF", "\xAF", 1, 0},
    // "=" ending the text is a soft line break: it used to read past the
    // terminating zero.
    {"", "=", "", 0, 0},
    {"", "ab=", "ab", 2, 0},
    // Any other "=" is kept as it stands; "=" CR used to become a zero byte.
    {"", "ab=\r\ncd", "ab=\r\ncd", 7, 0},
    {"", "=\r", "=\r", 2, 0},
    {"", "x=A", "x=A", 3, 0},
    {"", "=4", "=4", 2, 0},
    {"", "==41", "=A", 2, 0},
    {"", "x==\ny", "x=y", 3, 0},
    {"", "=G1", "=G1", 3, 0},
    {"", "=1G", "=1G", 3, 0},
    {"", "= 41", "= 41", 4, 0},
    {"", "=\xC1" "1", "=\xC1" "1", 3, 0},
    {"", "a=3Db=\ncd=C1=e0xyz", "a=bcd\xC1\xE0xyz", 10, 0},
    {"AaBb", "A=42C", "abC", 3, 3},
    {"AaBb", "ab=61=62", "abab", 4, 4},
    {"Aa", "=41=", "a", 1, 1},
    {"\x01x", "=01=00", "x\0"sv, 2, 2},
    // With nothing decoded there is nothing to translate.
    {"Aa", "", "", 0, 0},
    {"Aa", "=\n=\n=", "", 0, 0},
};

// Catches a mistyped row at compile time: sizes that contradict the counts.
constexpr bool rows_agree() {
    for (const XltCase &c : kXltCases)
        if (c.after.size() != c.before.size()) return false;
    for (const EncodeCase &c : kEncodeCases)
        if (c.text.size() != static_cast<std::size_t>(c.stored)) return false;
    for (const DecodeB64Case &c : kDecodeB64Cases)
        if (c.counted.size() != static_cast<std::size_t>(c.count) || c.text.find('\0') != c.text.npos) return false;
    for (const DecodeQpCase &c : kDecodeQpCases)
        if (c.output.size() != static_cast<std::size_t>(c.count) || c.text.find('\0') != c.text.npos) return false;
    return true;
}
static_assert(rows_agree());

}  // namespace talvine::cases
