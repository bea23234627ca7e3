/*
 * Builds one fixed pseudo-random text and runs it through the encoder, both decoders and the
 * translator. Base64 decoding takes the encoder's own output, while quoted-printable decoding
 * takes text escaped here. Results go into a transcript that the host compares between stack
 * alignments; decodes without a table are also checked against the source text.
 */
#include "workloads.h"

#include <cstdint>
#include <random>

namespace talvine::windows {
namespace {

// Not a multiple of 3 or 4, so every call ends with a partial group too.
constexpr std::size_t kTextBytes = 96 * 1024 + 7;
constexpr std::int32_t kLineLen = 76;
// Swaps a few bytes, so that both directions change the text.
constexpr char kTable[] = "aAbBcCzZ+-";

std::string pseudo_random_text() {
    std::mt19937 rng(20241);
    // Zero bytes occur too, so the text must travel with its length, never as a C string.
    std::string text(kTextBytes, '\0');
    for (char &c : text) c = static_cast<char>(rng() & 0xFF);
    return text;
}

// Quoted-printable text that decodes to `text`: printable bytes as they
// are, every other byte (and "=") escaped, a soft line break every line.
std::string quoted_printable(const std::string &text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string qp;
    std::size_t line = 0;
    for (const char c : text) {
        // Unsigned, or bytes from 0x80 up could give negative indexes into kHex.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x21 && b <= 0x7E && b != '=') {
            qp += c;
            ++line;
        } else {
            qp += {'=', kHex[b >> 4], kHex[b & 15]};
            line += 3;
        }
        // Tested only after a whole character or escape, so no escape is split; a line holds 76 to
        // 78 characters before its "=".
        if (line >= static_cast<std::size_t>(kLineLen)) {
            qp += "=\n";
            line = 0;
        }
    }
    return qp;
}

void note(std::string &transcript, const char *what, std::int32_t count, std::int32_t result, const std::string &bytes) {
    transcript += std::string(what) + " " + std::to_string(count) + " " + std::to_string(result) + "\n";
    transcript += bytes;
    transcript += '\n';
}

}  // namespace

std::string long_text_transcript(const cases::Api &api, std::vector<std::string> &failures) {
    const std::string text = pseudo_random_text();
    std::string transcript;
    std::int32_t count = 0;

    const std::size_t symbols = (kTextBytes * 4 + 2) / 3;
    // 98311 bytes make 131082 symbols, the last one partial. Breaks follow full lines of complete
    // symbols: 131081 / 76 = 1724, so 132806 bytes in all.
    std::string b64(symbols + kTextBytes * 4 / 3 / kLineLen, '\0');
    char *out = b64.data();
    std::int32_t result = api.encode(nullptr, text.data(), static_cast<std::int32_t>(text.size()), &out, &count, kLineLen);
    note(transcript, "encode", count, result, b64);
    if (static_cast<std::size_t>(count) != b64.size()) failures.push_back("encode of a long text stored a wrong length");

    for (const char *table : {"", kTable}) {
        // The 131082 symbols carry 4 bits beyond the last whole byte; the decoder stores them as
        // an extra byte that it doesn't count, cut off again below.
        std::string decoded(kTextBytes + 1, '\0');
        out = decoded.data();
        result = api.decode_b64(table, b64.c_str(), &out, &count);
        decoded.resize(kTextBytes);
        note(transcript, "decode_b64", count, result, decoded);
        if (*table == '\0' && decoded != text) failures.push_back("Base64 round trip of a long text differs");

        const std::string qp = quoted_printable(text);
        // Decoding never lengthens the text, so the input's size is enough.
        decoded.assign(qp.size(), '\0');
        out = decoded.data();
        result = api.decode_qp(table, qp.c_str(), &out, &count);
        decoded.resize(static_cast<std::size_t>(count));
        note(transcript, "decode_qp", count, result, decoded);
        if (*table == '\0' && decoded != text) failures.push_back("quoted-printable decode of a long text differs");
    }

    for (const std::int32_t direction : {1, 0}) {
        // Each direction starts from the untouched text, not from the other's result.
        std::string buffer = text;
        out = buffer.data();
        result = api.xlt(kTable, &out, static_cast<std::int32_t>(buffer.size()), direction);
        note(transcript, "xlt", direction, result, buffer);
    }
    return transcript;
}

}  // namespace talvine::windows
