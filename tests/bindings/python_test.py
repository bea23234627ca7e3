#!/usr/bin/env python3
"""The Python module of bindings/python over the native library
(TALVINE_LIBRARY), on known answers, refusals and round trips, and the
README's Python example.

Usage: python_test.py VERSION README TALVINE_DEF
(VERSION as fnGetDLLVer answers it; TALVINE_DEF the 32-bit DLL's .def)"""

import random
import re
import sys
import unittest

import talvine

VERSION, README, DEF = None, None, None


class KnownAnswers(unittest.TestCase):
    def test_version(self):
        self.assertEqual(talvine.version(), VERSION)

    def test_encode(self):
        for data, line_len, want in [
            (b"Man", 0, b"TWFu"),
            (b"Hello, world", 4, b"SGVs\nbG8s\nIHdv\ncmxk\n"),
            (b"Hello, world", -4, b"SGVsbG8sIHdvcmxk"),
            (b"a\0b", 0, b"YQBi"),                 # zero bytes are data
            (bytearray(b"ab"), 0, b"YWI"),
            (b"", 0, b""),
        ]:
            with self.subTest(data=data, line_len=line_len):
                self.assertEqual(talvine.encode(data, line_len), want)

    def test_decode_b64(self):
        for text, table, want in [
            (b"TWFu", b"", b"Man"),
            (b"TWE", b"", b"Ma"),                  # the incomplete byte is not counted
            (b"YWJj\nZA", b"aAdD", b"AbcD"),
            (b"TQ==\r\n", b"", b"M"),
            (b"\n\n", b"", b""),
            (b"", b"", b""),
        ]:
            with self.subTest(text=text, table=table):
                self.assertEqual(talvine.decode_b64(text, table), want)

    def test_decode_qp(self):
        for text, table, want in [
            (b"J=E4rvi=\nranta", b"\xe4a", b"Jarviranta"),
            (b"a=3db=\nc", b"", b"a=bc"),
            (b"=4=G", b"", b"=4=G"),               # a malformed "=" stands as it is
            (b"ab=", b"", b"ab"),
            (b"", b"", b""),
        ]:
            with self.subTest(text=text, table=table):
                self.assertEqual(talvine.decode_qp(text, table), want)

    def test_translate(self):
        for data, table, reverse, want in [
            (b"ABCab", b"AaBb", False, b"abCab"),
            (b"ABCab", b"AaBb", True, b"ABCAB"),
            (b"A\0A\0", b"Aa", False, b"a\0a\0"),  # the whole buffer, zero bytes included
            (b"AaB", b"AaB", False, b"aaB"),       # a last unpaired byte belongs to no pair
            (b"", b"Aa", False, b""),
        ]:
            with self.subTest(data=data, table=table, reverse=reverse):
                self.assertEqual(talvine.translate(data, table, reverse), want)


class Refusals(unittest.TestCase):
    def test_zero_byte_in_text_or_table(self):
        for call in (lambda: talvine.decode_b64(b"TW\0Fu"), lambda: talvine.decode_qp(b"a\0b"),
                     lambda: talvine.decode_b64(b"TWFu", b"a\0"), lambda: talvine.translate(b"ab", b"a\0")):
            with self.assertRaises(ValueError):
                call()

    def test_text_is_not_bytes(self):
        with self.assertRaises(TypeError):
            talvine.encode("Man")

    def test_line_len_beyond_32_bits(self):
        with self.assertRaises(OverflowError):
            talvine.encode(b"Man", 2**31)


class RoundTrips(unittest.TestCase):
    def test_base64(self):
        rng = random.Random(241)
        for n in range(0, 200):
            data = rng.randbytes(n)
            for line_len in (0, 1, 4, 76):
                with self.subTest(n=n, line_len=line_len):
                    self.assertEqual(talvine.decode_b64(talvine.encode(data, line_len)), data)

    def test_quoted_printable(self):
        data = bytes(range(256))
        text = b"".join(b"=%02X" % b if b in b"=\0" or b > 126 else bytes([b]) for b in data)
        self.assertEqual(talvine.decode_qp(text), data)

    def test_translate_both_ways(self):
        # Pairs (1, 129) to (127, 255): forward moves the lower half up, reverse back.
        table = bytes(b for i in range(1, 128) for b in (i, i + 128))
        data = bytes(random.Random(7).choices(range(128), k=5000))
        there = talvine.translate(data, table)
        self.assertEqual(there, bytes(b + 128 if b else 0 for b in data))
        self.assertEqual(talvine.translate(there, table, reverse=True), data)


class DecoratedNames(unittest.TestCase):
    def test_are_the_32_bit_exports(self):
        # The 32-bit DLL cannot be loaded here, so the names that the module
        # would ask it for are compared with its export table.
        exports = set(re.findall(r"^\s*(_fn\w+@\d+)\s*=", DEF, re.M))
        self.assertEqual(len(exports), 5)
        self.assertEqual({talvine._decorated(name, argtypes) for name, argtypes in talvine._PROTOTYPES.items()}, exports)


class ReadmeExample(unittest.TestCase):
    def test_prints_what_its_comments_say(self):
        block = README.split("```python\n", 1)[1].split("```", 1)[0]
        printed = []
        for line in block.splitlines():
            if line.startswith("print(") and "# " in line:
                printed.append(line.rsplit("# ", 1)[1])
        output = []
        exec(block, {"print": lambda *args: output.append(" ".join(map(str, args)))})
        self.assertEqual(output, printed)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    VERSION = int(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as readme, open(sys.argv[3], encoding="utf-8") as def_file:
        README, DEF = readme.read(), def_file.read()
    unittest.main(argv=sys.argv[:1])
