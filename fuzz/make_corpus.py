#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: a directory per target under
--out (emptied first), a file per seed.  The seeds are made here rather than
stored, so that they follow each target's input layout.

A target's seeds come from a function that yields (name, bytes) pairs;
TARGETS maps the target's name to it.  Everything is drawn from seeded
generators, so every run writes the same files.
"""

import argparse
import pathlib
import random
import shutil

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


class Layout:
    """An input as FuzzedDataProvider takes it apart: integers from the end
    (the first one taken is the last in the file, each in as few bytes as
    its range needs, little-endian), byte strings from the front."""

    def __init__(self):
        self.front = bytearray()
        self.back = []

    def integral(self, value, lo, hi):
        assert lo <= value <= hi
        width = 0
        while width < 8 and (hi - lo) >> (8 * width):
            width += 1
        self.back.append((value - lo).to_bytes(width, "little"))
        return self

    def boolean(self, value):
        return self.integral(int(value), 0, 255)

    def int32(self, value):
        return self.integral(value, INT32_MIN, INT32_MAX)

    def bytes(self, data):
        self.front += data
        return self

    def build(self):
        return bytes(self.front) + b"".join(reversed(self.back))


# --- Text makers ------------------------------------------------------------

ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def base64_text(data, line_len=0, eol=b"\n", pad=True):
    """Base64 of data, with "=" padding when pad, and eol after every
    line_len symbols when line_len > 0."""
    out = bytearray()
    for k in range(0, len(data), 3):
        group = data[k : k + 3]
        bits = int.from_bytes(group.ljust(3, b"\0"), "big")
        symbols = [ALPHABET[bits >> s & 63] for s in (18, 12, 6, 0)][: len(group) + 1]
        out += bytes(symbols) + (b"=" * (3 - len(group)) if pad else b"")
    if line_len <= 0:
        return bytes(out)
    lines = [out[k : k + line_len] for k in range(0, len(out), line_len)]
    return eol.join(lines) + eol


def quoted_printable(data, eol=b"\n", width=76):
    """A mail body: printable bytes as they are, others escaped, a soft line
    break ("=" eol) before a line would pass width, data's LFs as eol."""
    out = bytearray()
    line = 0
    for b in data:
        if b == 10:
            out += eol
            line = 0
            continue
        piece = bytes([b]) if 33 <= b <= 126 and b != 61 or b == 32 else b"=%02X" % b
        if line + len(piece) > width - 1:
            out += b"=" + eol
            line = 0
        out += piece
        line += len(piece)
    return bytes(out)


def prose(rng, size, high):
    """Words of letters (and of high bytes when high), with LFs."""
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    if high:
        letters += bytes(range(0xC0, 0x100))
    out = bytearray()
    while len(out) < size:
        word = bytes(rng.choice(letters) for _ in range(rng.randint(1, 9)))
        out += word + rng.choice([b" ", b" ", b" ", b", ", b".\n", b"\n"])
    return bytes(out[:size])


# --- exports_fuzzer ---------------------------------------------------------

XLT, ENCODE, DECODE_B64, DECODE_QP = range(4)
MEASURED, EXACT, NEGATIVE, TOO_LONG = range(4)
TABLE_MAX = 1024
EOL_NAMES = {b"\n": "lf", b"\r\n": "crlf", b"": "flat"}


def exports_input(op, data, table=b"", in_place=False, count=MEASURED, count_value=0, knob=None):
    """An exports_fuzzer input.  knob None is the narrow one: the forward
    direction, or the line length in line_len; any other value is taken as
    it stands (a direction, or a line length of any size)."""
    layout = Layout()
    layout.integral(op, 0, 3).boolean(in_place).integral(count, 0, 3).int32(count_value)
    narrow = knob is None or (op != XLT and -2 <= knob <= 200)
    layout.boolean(not narrow)
    layout.int32(0 if knob is None else knob + 2 if narrow else knob)
    assert len(table) <= TABLE_MAX and 0 not in table
    layout.integral(len(table), 0, TABLE_MAX)
    return layout.bytes(table).bytes(data).build()


def pair_tables(rng):
    """Tables of even and odd length: a few letter pairs, a code page swap
    of the high half, repeated keys, and the longest table of 1 KiB."""
    high = list(range(0xC0, 0x100))
    swapped = high[:]
    rng.shuffle(swapped)
    code_page = bytes(b for pair in zip(high, swapped) for b in pair)
    longest = bytes(rng.randint(1, 255) for _ in range(TABLE_MAX))
    return {
        "letters": b"AaBbCcxy",
        "odd": b"AaBbC",
        "single": b"A",
        "chained": b"ABBCCA",
        "repeated": b"AxAyBzBw",
        "code-page": code_page,
        "code-page-odd": code_page + b"\xC0",
        "longest": longest,
        "longest-odd": longest[:-1],
    }


def exports_seeds(rng):
    tables = pair_tables(rng)
    sizes = [0, 1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 100, 1000, 4099, 40000]

    for n in sizes:
        data = rng.randbytes(n)
        for line_len, eol, pad in [(76, b"\n", True), (76, b"\r\n", True), (64, b"\n", False), (0, b"", True)]:
            text = base64_text(data, line_len, eol, pad)
            name = f"b64-{n}-{line_len}-{EOL_NAMES[eol]}{'-pad' if pad else ''}"
            yield name, exports_input(DECODE_B64, text)
            yield name + "-in-place", exports_input(DECODE_B64, text, in_place=True)
        yield f"b64-{n}-table", exports_input(DECODE_B64, base64_text(data, 76), table=tables["letters"])
    yield "b64-noise", exports_input(DECODE_B64, b" TW\tFu=\r\nT\x80W=E\xFF==\n\nYQ")

    for n in [0, 1, 2, 3, 30, 100, 1000, 5000, 30000]:
        body = prose(rng, n, high=True)
        for eol in [b"\n", b"\r\n"]:
            text = quoted_printable(body, eol)
            name = f"qp-{n}-{EOL_NAMES[eol]}"
            yield name, exports_input(DECODE_QP, text)
            yield name + "-in-place", exports_input(DECODE_QP, text, in_place=True)
        yield f"qp-{n}-table", exports_input(DECODE_QP, quoted_printable(body), table=tables["code-page"])
    malformed = b"a=\r\nb=G1=4 = x==41=3d=\n=\r=0=1G=\n\n=ff=Fe=E4"
    yield "qp-malformed", exports_input(DECODE_QP, malformed)
    yield "qp-malformed-end", exports_input(DECODE_QP, malformed + b"=")
    yield "qp-malformed-long", exports_input(DECODE_QP, malformed * 500, in_place=True)

    for name, table in tables.items():
        for n in [0, 5, 64, 100, 3000, 40000]:
            text = prose(rng, n, high=True)
            yield f"xlt-{name}-{n}", exports_input(XLT, text, table, count=EXACT)
            yield f"xlt-{name}-{n}-reverse", exports_input(XLT, text, table, count=EXACT, knob=2)
        yield f"xlt-{name}-measured", exports_input(XLT, b"Abc\0ABC" + prose(rng, 200, True), table)
    for direction in [0, -1, 257, INT32_MIN, INT32_MAX]:
        yield f"xlt-direction-{direction}", exports_input(XLT, b"ABCabc" * 20, tables["letters"], knob=direction)
    for count in [-1, INT32_MIN]:
        yield f"xlt-count-{count}", exports_input(XLT, b"ABC", b"Aa", count=NEGATIVE, count_value=count)

    for n in [0, 1, 2, 3, 4, 47, 48, 49, 57, 100, 3000, 48000]:
        data = rng.randbytes(n)
        for line_len in [76, 64, 4, 1, 0, -1, 1000, INT32_MAX, INT32_MIN]:
            yield f"encode-{n}-{line_len}", exports_input(ENCODE, data, count=EXACT, knob=line_len)
        yield f"encode-{n}-measured", exports_input(ENCODE, data.replace(b"\0", b"") + b"\0tail", knob=76)
    for count in [-1, -5, INT32_MIN]:
        yield f"encode-count-{count}", exports_input(ENCODE, b"Man", count=NEGATIVE, count_value=count)
    for line_len in [0, 1, 76]:
        yield f"encode-too-long-{line_len}", exports_input(ENCODE, b"Man", count=TOO_LONG, knob=line_len)


# --- stream_fuzzer ----------------------------------------------------------

STREAM_JOBS = {"encode": 0, "decode": 1, "qp-decode": 2, "qp-encode": 3, "translate": 4}
OPTION, CHARSETS = 5, 0  # pick bits: the job's option (--pad, --strict, --crlf, --reverse); a table otherwise
TABLE = 10


FILES = 60  # pick: the job also runs over that many files (1 to 3) with -o


def stream_input(job, data, chunk, option=False, charsets=False, knob=0, table=b"", files=0):
    """A stream_fuzzer input: chunks of 1 to 64 bytes as they stand, larger
    ones through the wide form of the chunk field.  With charsets, a knob
    from 128 up and the table length pick two of the charsets that iconv
    lists."""
    pick = STREAM_JOBS[job] + (OPTION if option else 0) + (CHARSETS if charsets else TABLE) + FILES * files
    field = (chunk - 1) | 0x8000 if chunk <= 64 else chunk - 1
    assert len(table) <= 255
    return bytes([pick, field & 0xFF, field >> 8, knob, len(table)]) + table + data


def stream_seeds(rng):
    tables = pair_tables(rng)
    for n, chunks in [(0, [1]), (1, [1, 2]), (5, [1, 2, 3]), (100, [1, 2, 3, 7, 64]), (5000, [3, 64, 1000]), (40000, [1000])]:
        data = rng.randbytes(n)
        body = prose(rng, n, high=True)
        for chunk in chunks:
            for eol, pad in [(b"\n", True), (b"\r\n", True), (b"\n", False)]:
                text = base64_text(data, 76, eol, pad)
                yield f"decode-{n}-{chunk}-{EOL_NAMES[eol]}{'-pad' if pad else ''}", stream_input("decode", text, chunk)
                yield f"decode-strict-{n}-{chunk}-{EOL_NAMES[eol]}{'-pad' if pad else ''}", stream_input("decode", text, chunk, option=True)
            for columns in [0, 4, 76]:
                yield f"encode-{n}-{chunk}-{columns}", stream_input("encode", data, chunk, knob=columns)
                yield f"encode-pad-{n}-{chunk}-{columns}", stream_input("encode", data, chunk, True, knob=columns)
            for eol in [b"\n", b"\r\n"]:
                text = quoted_printable(body, eol)
                crlf = eol == b"\r\n"
                yield f"qp-decode-{n}-{chunk}-{EOL_NAMES[eol]}", stream_input("qp-decode", text, chunk, crlf)
                yield f"qp-encode-{n}-{chunk}-{EOL_NAMES[eol]}", stream_input("qp-encode", body, chunk, crlf)
            yield f"translate-{n}-{chunk}", stream_input("translate", body, chunk, table=tables["code-page"][:255])
            yield f"translate-charsets-{n}-{chunk}", stream_input("translate", body, chunk, charsets=True, knob=n % 7)
    malformed = b"a=\r\nb=G1=4 = x==41=3d=\n=\r=0=1G=\n\n=ff=Fe=E4 \t=  \r\n="
    for chunk in [1, 2, 3]:
        yield f"qp-decode-malformed-{chunk}", stream_input("qp-decode", malformed * 20, chunk)
        yield f"qp-decode-malformed-crlf-{chunk}", stream_input("qp-decode", malformed * 20, chunk, True)
        yield f"decode-noise-{chunk}", stream_input("decode", b" TW\tFu=\r\nT\x80W=E\xFF==\n\nYQ" * 20, chunk, True)
    # As the tool runs them: files read one after the other, -o, errors
    # that name a file (strict Base64, a byte that the target charset lacks).
    for files in [1, 2, 3]:
        for chunk in [1, 7, 4096]:
            text = base64_text(rng.randbytes(300), 76, b"\r\n", True)
            yield f"files-{files}-decode-strict-{chunk}", stream_input("decode", text, chunk, True, files=files)
            yield f"files-{files}-decode-strict-bad-{chunk}", stream_input("decode", text + b"*" + text, chunk, True, files=files)
            body = prose(rng, 500, high=True)
            yield f"files-{files}-translate-charsets-{chunk}", stream_input("translate", body, chunk, charsets=True, knob=5, files=files)
            yield f"files-{files}-qp-encode-{chunk}", stream_input("qp-encode", body, chunk, charsets=True, knob=3, files=files)
            yield f"files-{files}-encode-pad-{chunk}", stream_input("encode", body, chunk, True, knob=76, files=files)
    # Charsets from iconv's list, beyond the pairs that the tests check.
    for knob, second in [(128, 0), (129, 17), (150, 200), (255, 255)]:
        body = bytes(range(1, 256)) * 3
        yield f"listed-charsets-{knob}-{second}", stream_input("translate", body, 5, charsets=True, knob=knob,
                                                               table=bytes(second))
    # Findings: an output buffer grown in place held its old block and one of
    # twice its size at once, past the memory bound.
    yield "finding-qp-encode-growth", stream_input("qp-encode", prose(rng, 7300, high=True), 3329, option=True)


# A new target adds its seed function here.
TARGETS = {
    "exports_fuzzer": exports_seeds,
    "stream_fuzzer": stream_seeds,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=pathlib.Path, help="directory of the per-target directories")
    parser.add_argument("targets", nargs="*", help="targets to write (all by default)")
    args = parser.parse_args()
    for target in args.targets or TARGETS:
        directory = args.out / target
        shutil.rmtree(directory, ignore_errors=True)
        directory.mkdir(parents=True)
        names = set()
        for name, data in TARGETS[target](random.Random(target)):
            assert name not in names, name
            names.add(name)
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
