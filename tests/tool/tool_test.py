"""Tests of the talvine tool as a user runs it.  The tool's path comes in
TALVINE_TOOL, the README's C example built in TALVINE_README_EXAMPLE; files
are made in the working directory."""
import os
import random
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import models  # noqa: E402

TOOL = os.environ["TALVINE_TOOL"]
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
WHOLE = ["--chunk-size", str(1 << 20)]  # one chunk holds every input here


def run(args, data=b"", **kwargs):
    return subprocess.run([TOOL, *args], input=data, capture_output=True, **kwargs)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
    return name


class ToolCase(unittest.TestCase):
    def check(self, args, data, expected):
        result = run(args, data)
        self.assertEqual((result.returncode, result.stderr), (0, b""), args)
        self.assertEqual(result.stdout, expected, args)


class KnownAnswers(ToolCase):
    CASES = [
        (["encode"], b"", b""),
        (["encode"], b"M", b"TQ"),
        (["encode"], b"Ma", b"TWE"),
        (["encode", "-w", "4"], b"Hello, world!", b"SGVs\nbG8s\nIHdv\ncmxk\nIQ"),
        (["encode", "-w", "1"], b"M", b"T\nQ"),
        (["encode", "-w", "2"], b"Man", b"TW\nFu\n"),
        (["encode", "--wrap", "0"], bytes(60), b"A" * 80),
        (["encode"], bytes(57), b"A" * 76 + b"\n"),
        (["decode"], b"SGVsbG8s\nIHdvcmxkIQ", b"Hello, world!"),
        (["decode"], b"TQ==", b"M"),
        (["decode"], b"TWE=\r\n", b"Ma"),
        (["decode"], b"T", b""),
        (["decode"], b" T\xffW\r\nF u", b"Man"),
        (["qp-decode"], b"a=3Db=\ncd=C1=e0xyz", b"a=bcd\xc1\xe0xyz"),
        (["qp-decode"], b"==41", b"=A"),
        (["qp-decode"], b"x==\ny", b"x=y"),
        (["qp-decode"], b"=\r", b"=\r"),
        (["qp-decode"], b"x=A", b"x=A"),
        (["qp-decode"], b"=4", b"=4"),
        (["qp-decode"], b"=ff", b"\xff"),
        (["qp-decode"], b"ab=\r\ncd", b"ab=\r\ncd"),
        (["qp-decode"], b"=G1=1G= 41=\xc11", b"=G1=1G= 41=\xc11"),
        (["qp-decode"], b"end=", b"end"),
    ]

    def test_cases(self):
        for args, data, expected in self.CASES:
            self.check(args, data, expected)

    def test_translate(self):
        table = write("pairs.tbl", b"AaB")
        self.check(["translate", "--table", table], b"ABCab", b"aBCab")
        self.check(["translate", "--table", table], b"BBB", b"BBB")
        self.check(["translate", "--table", table, "--reverse"], b"ABCab", b"ABCAb")

    def test_table_file_is_taken_byte_for_byte(self):
        # The LF that ends the file is a pair's first byte: LF becomes 'x'.
        table = write("lf.tbl", b"ab\nx\n")
        self.check(["translate", "--table", table], b"a\nb\n", b"bxbx")

    def test_decoders_translate_forward(self):
        table = write("upper.tbl", b"aAbB=+")
        self.check(["decode", "--table", table], b"YWJj", b"ABc")
        self.check(["qp-decode", "--table", table], b"=61b=3D=\nc", b"AB+c")
        # A kept '=' before a zero byte is translated like any other.
        self.check(["qp-decode", "--table", table], b"a=\0b", b"A+\0B")

    def test_version(self):
        result = run(["--version"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"talvine 2.41.0.0 (library version 241)\n")


class Sources(ToolCase):
    def test_stdin_file_and_dash_agree(self):
        data = bytes(range(256)) * 3
        table = write("sources.tbl", b"AB=-")
        jobs = [
            (["encode"], models.encode(data, 76)),
            (["decode"], models.decode(data)),
            (["qp-decode", "--table", table], models.qp_decode(data, b"AB=-")),
            (["translate", "--table", table, "--reverse"], models.translate(data, b"AB=-", reverse=True)),
        ]
        name = write("source.bin", data)
        for args, expected in jobs:
            self.check(args + [name], b"", expected)
            self.check(args, data, expected)
            self.check(args + ["-"], data, expected)


class ZeroBytes(ToolCase):
    def test_encode_and_translate_take_zero_bytes_as_bytes(self):
        data = b"\0a\0\0b\0"
        self.check(["encode"], data, models.encode(data, 76))
        self.check(["translate", "--table", write("ab.tbl", b"ab")], data, b"\0b\0\0b\0")

    def test_base64_ignores_zero_bytes_inside_a_group(self):
        self.check(["decode"], b"T\0W\0\0Fu\0", b"Man")
        self.check(["decode"], b"\0\0", b"")

    def test_qp_passes_zero_bytes_through(self):
        for text in [b"\0", b"a\0b", b"=\0", b"==\0=", b"=4\0", b"=4\x001", b"=\0\n", b"\0=41\0", b"x=\n\0y="]:
            self.check(["qp-decode"], text, models.qp_decode(text))


class Chunking(ToolCase):
    """Tiny chunks give the same bytes as one chunk and as the model."""
    CHUNKS = [1, 2, 3, 5, 7, 64, 1000]

    def agree(self, args, data, expected):
        self.check(WHOLE + args, data, expected)
        for chunk in self.CHUNKS:
            self.check(["--chunk-size", str(chunk)] + args, data, expected)

    def test_encode(self):
        data = random.Random(1).randbytes(4000)
        for columns in [0, 1, 2, 3, 4, 5, 6, 76, 77, 1000]:
            for n in [len(data), len(data) - 1, len(data) - 2]:
                self.agree(["encode", "-w", str(columns)], data[:n], models.encode(data[:n], columns))

    def test_decode(self):
        rng = random.Random(2)
        noise = [b"\n", b"\r\n", b"=", b" ", b"\0", b"\xff"]
        for n in [3000, 3001, 3002]:
            pieces = []
            for symbol in models.encode(rng.randbytes(n), 7):
                pieces.append(bytes([symbol]))
                if rng.random() < 0.2:
                    pieces.append(rng.choice(noise))
            text = b"".join(pieces)
            self.agree(["decode"], text, models.decode(text))

    def test_qp_decode(self):
        rng = random.Random(3)
        alphabet = b"===\n\n\rAaf09Gx \0\xc1"
        for _ in range(4):
            text = bytes(rng.choice(alphabet) for _ in range(3000))
            self.agree(["qp-decode"], text, models.qp_decode(text))

    def test_qp_run_without_a_cut(self):
        # No place in "=a=a..." has two bytes before it that are not '='.
        text = b"=a" * 2000 + b"=41" + b"=" * 3000 + b"=\n"
        self.agree(["qp-decode"], text, models.qp_decode(text))

    def test_translate(self):
        rng = random.Random(4)
        data = rng.randbytes(5000)
        table_bytes = bytes(rng.randrange(1, 256) for _ in range(101))
        table = write("random.tbl", table_bytes)
        for reverse in [[], ["--reverse"]]:
            expected = models.translate(data, table_bytes, bool(reverse))
            self.agree(["translate", "--table", table] + reverse, data, expected)

    def test_decoders_with_table(self):
        rng = random.Random(5)
        table_bytes = bytes(rng.randrange(1, 256) for _ in range(40))
        table = write("decode.tbl", table_bytes)
        data = rng.randbytes(2000)
        self.agree(["decode", "--table", table], models.encode(data, 3), models.translate(data, table_bytes))
        text = bytes(rng.choice(b"==\nA3fz\0") for _ in range(2000))
        self.agree(["qp-decode", "--table", table], text, models.qp_decode(text, table_bytes))


class Errors(unittest.TestCase):
    """Every failure: exit status 1, one line on stderr, nothing on stdout."""

    def test_failures(self):
        zero_table = write("zero.tbl", b"a\0")
        source = write("errors.txt", b"abc")
        cases = [
            [],
            ["frobnicate"],
            ["encode", "--bogus"],
            ["encode", "-w", "-1"],
            ["encode", "-w", "1048577"],
            ["encode", "-w", "many"],
            ["--chunk-size", "0", "encode"],
            ["encode", "no-such-file"],
            ["encode", "."],
            ["decode", "--table", "no-such-table", source],
            ["qp-decode", "--table", zero_table, source],
            ["qp-decode", "--table", "", source],
            ["translate", source],
            ["translate", "--table", zero_table, source],
            ["translate", "--table", source, "no-such-file"],
        ]
        for args in cases:
            result = run(args, b"abc")
            self.assertEqual(result.returncode, 1, args)
            self.assertEqual(result.stdout, b"", args)
            self.assertRegex(result.stderr, rb"\Atalvine: [^\n]+: [^\n]+\n\Z", args)

    def test_unknown_subcommand_is_named(self):
        # It used to be reported as a missing subcommand.
        self.assertIn(b"frobnicate", run(["frobnicate"], b"").stderr)

    def test_write_failure(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([TOOL, "encode"], input=b"abc", stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, rb"\Atalvine: standard output: [^\n]+\n\Z")


class RoundTrip(unittest.TestCase):
    def test_20_mib(self):
        data = random.Random(20).randbytes(20 << 20)
        source = write("round-trip.bin", data)
        encoded = subprocess.run([TOOL, "encode", "-w", "76", source], capture_output=True, check=True).stdout
        self.assertEqual(len(encoded), (len(data) * 4 + 2) // 3 + len(data) * 4 // 3 // 76)
        decoded = subprocess.run([TOOL, "decode"], input=encoded, capture_output=True, check=True).stdout
        self.assertTrue(decoded == data)


class ReadmeExample(unittest.TestCase):
    def test_prints_what_the_readme_shows(self):
        with open(README, encoding="utf-8") as f:
            shown = re.search(r"```c\n.*?```\n\nIt prints:\n\n```text\n(.*?)```", f.read(), re.S).group(1)
        result = subprocess.run([os.environ["TALVINE_README_EXAMPLE"]], capture_output=True, check=True)
        self.assertEqual(result.stdout.decode(), shown)


if __name__ == "__main__":
    unittest.main()
