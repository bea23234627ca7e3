"""Tests of the talvine tool as a user runs it.  The tool's path comes in
TALVINE_TOOL, its man page in TALVINE_MAN, the README's C example built in
TALVINE_README_EXAMPLE; files are made in the working directory.  Other
tools stand as references: base64 and iconv from the system, Python's
base64, quopri and email."""
import base64
import email
import os
import quopri
import random
import re
import subprocess
import sys
import unittest
from email import policy
from email.message import EmailMessage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import models  # noqa: E402

TOOL = os.environ["TALVINE_TOOL"]
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
WHOLE = ["--chunk-size", str(1 << 20)]  # one chunk holds every input here
ERROR = rb"\Atalvine: [^\n]+: [^\n]+\n\Z"  # one line


def run(args, data=b"", **kwargs):
    return subprocess.run([TOOL, *args], input=data, capture_output=True, **kwargs)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
    return name


def read(name):
    with open(name, "rb") as f:
        return f.read()


class ToolCase(unittest.TestCase):
    def check(self, args, data, expected):
        result = run(args, data)
        self.assertEqual((result.returncode, result.stderr), (0, b""), args)
        self.assertEqual(result.stdout, expected, args)

    def check_error(self, args, data, message, stdout=b""):
        """Exit status 1, the bytes before the fault, and one line naming it."""
        result = run(args, data)
        self.assertEqual(result.returncode, 1, args)
        self.assertRegex(result.stderr, ERROR, args)
        self.assertIn(message, result.stderr.decode(), args)
        self.assertEqual(result.stdout, stdout, args)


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
        (["encode", "-w", "010"], bytes(9), b"A" * 10 + b"\n" + b"AA"),  # decimal, not octal
        (["encode", "--pad"], b"M", b"TQ==\n"),
        (["encode", "--pad", "-w", "0"], b"Ma", b"TWE="),
        (["encode", "--pad", "-w", "1"], b"M", b"T\nQ\n=\n=\n"),
        (["decode"], b"SGVsbG8s\nIHdvcmxkIQ", b"Hello, world!"),
        (["decode"], b"TQ==", b"M"),
        (["decode"], b"TWE=\r\n", b"Ma"),
        (["decode"], b"T", b""),
        (["decode"], b" T\xffW\r\nF u", b"Man"),
        (["-d"], b"TWFu", b"Man"),
        (["--chunk-size", "2", "-d"], b"TWFu", b"Man"),
        (["decode", "--strict"], b"TWFu\nTQ==\n", b"ManM"),
        (["decode", "--strict"], b"TWE=\r\n", b"Ma"),
        (["decode", "--strict"], b"TQ", b"M"),
        (["decode", "--strict"], b"T\nQ\n=\n=\n", b"M"),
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
        (["qp-decode", "--crlf"], b"ab=\r\ncd\r\n", b"abcd\r\n"),
        (["qp-decode", "--crlf"], b"ab= \t \r\ncd=\nef", b"abcdef"),
        (["qp-decode", "--crlf"], b"ab= x\r\n", b"ab= x\r\n"),
        (["qp-decode", "--crlf"], b"ab=\rcd", b"ab=\rcd"),
        (["qp-decode", "--crlf"], b"end=  ", b"end"),
        (["qp-decode", "--crlf"], b"=" + b" " * 998 + b"\r\nx", b"x"),
        (["qp-decode", "--crlf"], b"=" + b" " * 999 + b"\r\nx", b"=" + b" " * 999 + b"\r\nx"),
        (["qp-encode"], b"", b""),
        (["qp-encode"], b"caf\xe9 = 1\n", b"caf=E9 =3D 1\n"),
        (["qp-encode"], b"end \nend\t", b"end=20\nend=09"),
        (["qp-encode"], b"a\r\nb\r", b"a=0D\nb=0D"),
        (["qp-encode", "--crlf"], b"a\r\nb\nc\r", b"a\r\nb\r\nc=0D"),
        (["qp-encode"], b"x" * 80, b"x" * 75 + b"=\n" + b"x" * 5),
        (["qp-encode", "--crlf"], b"\xff" * 26, b"=FF" * 25 + b"=\r\n=FF"),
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

    def test_files_are_one_stream(self):
        # A group of symbols and an escape both run across the files.
        first, second = write("first.txt", b"TW"), write("second.txt", b"Fu=4")
        self.check(["decode", first, second], b"", b"Man")
        self.check(["qp-decode", second, "-", first], b"1", b"FuATW")
        self.check(["--chunk-size", "1", "qp-decode", second, "-", first], b"1", b"FuATW")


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
        # Mostly bytes that are not symbols.
        text = b"".join(bytes([c]) + b" =\n" * rng.randrange(3) for c in models.encode(rng.randbytes(500), 0))
        self.agree(["decode"], text, models.decode(text))

    def test_qp_decode(self):
        rng = random.Random(3)
        alphabet = b"===\n\n\rAaf09Gx \0\xc1"
        for _ in range(4):
            text = bytes(rng.choice(alphabet) for _ in range(3000))
            self.agree(["qp-decode"], text, models.qp_decode(text))
            self.agree(["qp-decode", "--crlf"], text + b"\r\n", models.qp_decode_crlf(text + b"\r\n"))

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

    def test_padded_and_quoted_printable_output(self):
        data = random.Random(6).randbytes(1000)
        for n in [1000, 999, 998]:
            self.agree(["encode", "--pad", "-w", "7"], data[:n], base64_w(data[:n], 7))
        text = bytes(random.Random(7).choice(b"a \t\r\n=\xe9") for _ in range(3000))
        self.agree(["qp-encode"], text, run(WHOLE + ["qp-encode"], text).stdout)
        self.agree(["qp-encode", "--crlf"], text, run(WHOLE + ["qp-encode", "--crlf"], text).stdout)


def base64_w(data, columns):
    """What the system's base64 writes."""
    return subprocess.run(["base64", "-w", str(columns)], input=data, capture_output=True, check=True).stdout


class Interchange(ToolCase):
    def test_padded_output_is_what_base64_writes(self):
        data = random.Random(8).randbytes(100)
        for columns in [0, 1, 2, 3, 4, 5, 7, 8, 76]:
            for n in range(0, 25):
                self.check(["encode", "--pad", "-w", str(columns)], data[:n], base64_w(data[:n], columns))
        self.check(["encode", "--pad"], data, base64_w(data, 76))

    def test_other_decoders_read_padded_output(self):
        data = random.Random(9).randbytes(1000)
        text = run(["encode", "--pad"], data).stdout
        self.assertEqual(base64.b64decode(text), data)
        decoded = subprocess.run(["base64", "-d"], input=text, capture_output=True, check=True).stdout
        self.assertEqual(decoded, data)

    def test_strict_stops_at_the_first_bad_byte(self):
        # The text before the fault is decoded and written.
        cases = [
            (b"TW*u", b"M", "offset 2: byte 0x2A '*' is neither a symbol, a line end nor padding"),
            (b"TW Fu", b"M", "offset 2: byte 0x20"),
            (b"TW\0Fu", b"M", "offset 2: byte 0x00"),
            (b"TW\rFu", b"M", "offset 2: a CR is not followed by LF"),
            (b"TQ=", b"M", "offset 3: the padding ends early"),
            (b"TWFu=", b"Man", "offset 4: \"=\" where no padding can stand"),
            (b"TQ==A", b"M", "offset 4: a symbol after the padding"),
            (b"TQ===", b"M", "offset 4: more padding than the group needs"),
            (b"TWFuT", b"Man", "offset 5: the last group holds a single symbol"),
        ]
        for text, before, message in cases:
            for chunk in ["1", "2", "4096"]:
                self.check_error(["--chunk-size", chunk, "decode", "--strict"], text, "standard input, " + message, before)

    def test_strict_names_the_file(self):
        first, second = write("good.b64", b"TWFu\n"), write("bad.b64", b"TWFu\n*")
        self.check_error(["decode", "--strict", first, second], b"", "bad.b64, offset 5: byte 0x2A", b"ManMan")


def iconv_pairs(source, target):
    """The bytes 1 to 255 (LF aside) that iconv carries from one charset to the
    other, with what each becomes."""
    candidates = [b for b in range(1, 256) if b != 10]
    lines = subprocess.run(["iconv", "-c", "-f", source, "-t", target],
                           input=b"\n".join(bytes([b]) for b in candidates), capture_output=True).stdout.split(b"\n")
    return {b: line for b, line in zip(candidates, lines) if len(line) == 1}


class Charsets(ToolCase):
    PAIRS = [("CP1251", "KOI8-R"), ("CP866", "CP1251"), ("ISO-8859-5", "KOI8-R"),
             ("CP850", "ISO-8859-1"), ("CP1252", "ISO-8859-15")]

    def both_ways(self):
        for a, b in self.PAIRS:
            yield a, b
            yield b, a

    def test_agree_with_iconv(self):
        for source, target in self.both_ways():
            carried = iconv_pairs(source, target)
            text = bytes(carried) * 2
            expected = b"".join(carried[b] for b in text)
            self.check(["translate", "--from", source, "--to", target], text, expected)
            pairs = b"".join(bytes([b]) + carried[b] for b in carried if carried[b] != bytes([b]))
            self.check(["table", source, target], b"", pairs)
            self.check(["qp-decode", "--from", source, "--to", target], quopri.encodestring(text), expected)
            self.check(["decode", "--from", source, "--to", target], base64.b64encode(text), expected)
            encoded = run(["qp-encode", "--from", source, "--to", target], text).stdout
            self.assertEqual(quopri.decodestring(encoded), expected)

    def test_a_byte_that_the_target_lacks_stops_as_in_iconv(self):
        for source, target in self.both_ways():
            carried = iconv_pairs(source, target)
            lost = next(b for b in range(128, 256) if b not in carried)
            text = b"ab" + bytes([lost]) + b"cd"
            iconv = subprocess.run(["iconv", "-f", source, "-t", target], input=text, capture_output=True)
            self.assertEqual((iconv.returncode, iconv.stdout), (1, b"ab"))
            self.assertIn(b"position 2", iconv.stderr)
            self.check_error(["translate", "--from", source, "--to", target], text, "standard input, offset 2", b"ab")
            self.check_error(["qp-decode", "--from", source, "--to", target], b"ab=%02X" % lost,
                             "decoded output, offset 2", b"ab")
            self.check(["translate", "--from", source, "--to", target, "--keep-unmapped"], text,
                       b"ab" + bytes([lost]) + b"cd")

    def test_combining_accents_are_carried_apart(self):
        # iconv joins "a" and the combining acute after it into one character
        # (b"\xb8" in TCVN5712-1, b"\xe1" in Latin-1); a table carries each
        # byte on its own, and Latin-1 has no combining acute.
        self.check(["translate", "--from", "CP1258", "--to", "TCVN5712-1"], b"a\xec", b"a\xb3")
        self.check_error(["translate", "--from", "CP1258", "--to", "ISO-8859-1"], b"a\xec", "standard input, offset 1", b"a")

    def test_list_holds_single_byte_charsets_only(self):
        result = run(["charsets"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        names = set(result.stdout.decode().split())  # each name and its aliases
        self.assertTrue({"CP1251", "KOI8-R", "ISO-8859-15", "CP850", "ASCII"} <= names)
        self.assertFalse({"UTF-8", "UTF-16", "EUC-JP", "ISO-2022-JP", "BIG5"} & names)

    def test_names_that_are_no_single_byte_charset(self):
        for name, why in [("UTF-8", "not a single-byte charset"), ("ISO-2022-JP", "not a single-byte charset"),
                          ("NO-SUCH-CHARSET", "iconv knows no such charset"),
                          ("CP1251//TRANSLIT", "iconv knows no such charset")]:
            self.check_error(["translate", "--from", name, "--to", "KOI8-R"], b"abc", f"{name}: {why}")
            self.check_error(["table", "KOI8-R", name], b"", f"{name}: {why}")


class Mail(ToolCase):
    def test_parts_of_a_mail_on_disk(self):
        message = EmailMessage()
        message["Subject"] = "Talvi"
        text = "Päivää, tässä on pitkä rivi, joka jatkuu ja jatkuu = ja päättyy välilyöntiin \n" * 3
        message.set_content(text, subtype="plain", charset="iso-8859-1", cte="quoted-printable")
        attachment = random.Random(10).randbytes(3000)
        message.add_attachment(attachment, maintype="application", subtype="octet-stream", filename="a.bin")
        raw = message.as_bytes(policy=policy.SMTP)
        self.assertIn(b"=\r\n", raw)
        parts = [p for p in email.message_from_bytes(write_read("mail.eml", raw)).walk() if not p.is_multipart()]
        for part in parts:
            body = part.get_payload().encode("ascii")
            name = write("part.txt", body)
            if part["Content-Transfer-Encoding"] == "base64":
                self.check(["decode", name], b"", base64.b64decode(body))
                self.assertEqual(base64.b64decode(body), attachment)
            else:
                self.check(["qp-decode", "--crlf", name], b"", quopri.decodestring(body))
                self.assertEqual(quopri.decodestring(body).decode("latin-1"), text.replace("\n", "\r\n"))
                # Blanks that transport adds before a soft break's line end.
                self.check(["qp-decode", "--crlf"], body.replace(b"=\r\n", b"= \t\r\n"), quopri.decodestring(body))


def write_read(name, data):
    return read(write(name, data))


class QuotedPrintableEncoder(ToolCase):
    def test_round_trip_and_quopri(self):
        rng = random.Random(11)
        for n in [0, 1, 2, 75, 76, 77, 1000, 20000]:
            data = bytes(rng.choice(b"ab \t\r\n=.\0\xe9\xff") for _ in range(n)) if n < 1000 else rng.randbytes(n)
            encoded = run(["qp-encode"], data).stdout
            self.assertTrue(all(len(line) <= 76 for line in encoded.split(b"\n")), n)
            self.assertEqual(quopri.decodestring(encoded), data, n)
            self.check(["qp-decode"], encoded, data)
            crlf = run(["qp-encode", "--crlf"], data).stdout
            self.assertNotRegex(crlf, rb"[^\r]\n|\r[^\n]|\A\n")
            self.check(["qp-decode", "--crlf"], crlf, re.sub(rb"\r?\n", b"\r\n", data))


class Output(ToolCase):
    def test_output_file_appears_only_complete(self):
        source = write("o.txt", b"TWFu\n*TWFu")
        target = write("o.out", b"old")
        os.chmod(target, 0o640)
        self.check(["decode", "-o", target, source], b"", b"")
        self.assertEqual((read(target), os.stat(target).st_mode & 0o777), (b"ManMan", 0o640))
        # An error leaves the old file as it was, and no temporary file.
        self.check_error(["decode", "--strict", "-o", target, source], b"", "o.txt, offset 5")
        self.assertEqual(read(target), b"ManMan")
        self.assertEqual([f for f in os.listdir(".") if f.startswith(".o.out")], [])
        self.check_error(["qp-decode", "-o", "fresh.out", "no-such-file"], b"", "no-such-file")
        self.assertFalse(os.path.exists("fresh.out"))

    def test_output_may_be_an_input(self):
        name = write("same.txt", b"Man")
        self.check(["encode", "-o", name, name], b"", b"")
        self.assertEqual(read(name), b"TWFu")

    def test_input_file_is_output_file(self):
        name = write("grow.txt", b"data")
        with open(name, "ab") as out:
            result = subprocess.run([TOOL, "encode", name], stdout=out, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"talvine: grow.txt: input file is output file\n")
        self.assertEqual(read(name), b"data")


class Errors(unittest.TestCase):
    """Every failure: exit status 1, one line on stderr, nothing on stdout."""

    def test_failures(self):
        zero_table = write("zero.tbl", b"a\0")
        long_table = write("long.tbl", b"ab" * (1 << 19) + b"c")
        source = write("errors.txt", b"abc")
        cases = [
            ([], "a subcommand is required"),
            (["frobnicate"], "frobnicate"),
            (["encode", "--bogus"], "--bogus"),
            (["encode", "-w", "-1"], "\"-1\" is not a number"),
            (["encode", "-w", "0x10"], "\"0x10\" is not a number"),
            (["encode", "-w", "1e1"], "\"1e1\" is not a number"),
            (["encode", "-w", ""], "\"\" is not a number"),
            (["encode", "-w", "1048577"], "not in the range 0 to 1048576"),
            (["encode", "--pad=no"], "pad was given a disallowed flag override"),  # a flag takes no value
            (["decode", "--strict=0"], "strict was given a disallowed flag override"),
            (["encode", "-w", "99999999999999999999999"], "not in the range"),
            (["--chunk-size", "0", "encode"], "not in the range 1 to"),
            (["--chunk-size", "010k", "encode"], "not a number"),
            (["encode", "no-such-file"], "no-such-file: No such file"),
            (["encode", source, "no-such-file"], "no-such-file: No such file"),
            (["encode", "no\nsuch\x01file"], "no\\nsuch\\x01file: No such file"),  # a name in one line
            (["decode", "--table", "no\rtable"], "no\\rtable: No such file"),
            (["encode", "."], ".: Is a directory"),
            (["decode", "--table", "no-such-table", source], "no-such-table"),
            (["qp-decode", "--table", zero_table, source], "cannot contain a zero byte"),
            (["qp-decode", "--table", "", source], "the file name is empty"),
            (["decode", "--table", long_table, source], "longer than 1048576 bytes"),
            (["translate", source], "translate needs --table, or --from and --to"),
            (["translate", "--table", zero_table, source], "zero byte"),
            (["translate", "--table", source, "no-such-file"], "no-such-file"),
            (["translate", "--reverse", "--from", "CP1251", "--to", "KOI8-R"], "--reverse"),
            (["translate", "--from", "CP1251"], "--to"),
            (["translate", "--table", source, "--from", "CP1251", "--to", "KOI8-R"], "exclude"),
            (["decode", "--keep-unmapped"], "--from"),
            (["encode", "-o", ""], "the file name is empty"),
            (["encode", "-o", "no-such-dir/out"], "no-such-dir/out"),
            (["table", "CP1251"], "TO"),
        ]
        for args, message in cases:
            result = run(args, b"abc")
            self.assertEqual(result.returncode, 1, args)
            self.assertEqual(result.stdout, b"", args)
            self.assertRegex(result.stderr, ERROR, args)
            self.assertIn(message, result.stderr.decode(), args)

    def test_endless_table_fails_at_once(self):
        # It used to be read to its end, which /dev/zero never reaches.
        result = run(["qp-decode", "--table", "/dev/zero"], b"abc", timeout=20)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr, b"talvine: /dev/zero: a table cannot contain a zero byte\n")

    def test_write_failure(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([TOOL, "encode"], input=b"abc", stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, rb"\Atalvine: standard output: [^\n]+\n\Z")


def peak_kib(args, data):
    """The tool's peak resident memory in KiB, for its process alone.  GNU
    time forks the tool from a small process: a child that this one spawns
    starts with its parent's memory (the test data), which its peak keeps
    through exec."""
    source = write("memory.in", data)
    with open(source, "rb") as stdin:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", TOOL, *args], stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, check=True)
    return int(result.stderr.split()[-1])


class Memory(unittest.TestCase):
    """Memory follows the chunk size, not the input; a small input gets small
    buffers.  Each case is measured against a small input of the same job."""

    def check_bounded(self, args, big, small, slack_kib=8 << 10):
        self.assertLess(peak_kib(args, big) - peak_kib(args, small), slack_kib, args)

    def test_qp_text_without_a_place_to_cut(self):
        # "=a=a..." used to grow the buffer with the input (twice its size).
        self.check_bounded(["--chunk-size", "65536", "qp-decode"], b"=a" * (12 << 20), b"=a" * 1000)
        self.check_bounded(["--chunk-size", "65536", "qp-decode", "--crlf"], b"= " * (12 << 20), b"= " * 1000)

    def test_streams_of_every_kind(self):
        data = random.Random(12).randbytes(24 << 20)
        for args in [["encode", "-w", "1"], ["decode"], ["qp-encode"], ["translate", "--from", "CP1251", "--to", "KOI8-R",
                                                                        "--keep-unmapped"]]:
            self.check_bounded(["--chunk-size", "65536", *args], data, data[:1000])

    @unittest.skipIf("TALVINE_SANITIZED" in os.environ, "a bound in bytes holds only without a sanitizer")
    def test_output_buffer_held_once(self):
        # A chunk and four times it for the text.  Each chunk's text may
        # need a few bytes more than the last; the buffer used to grow in
        # place, holding the old block and the new at once: 40 MB.
        chunk = 4 << 20
        data = random.Random(14).randbytes(6 * chunk)
        self.check_bounded(["--chunk-size", str(chunk), "qp-encode"], data, data[:1000], (5 * chunk + (4 << 20)) >> 10)

    def test_large_chunk_size_on_a_small_input(self):
        # A 12-byte file with a 256 MiB chunk size took 620 MB.
        self.check_bounded(["--chunk-size", str(256 << 20), "encode"], b"hello world!", b"hello world!"[:1], 4 << 10)
        self.assertLess(peak_kib(["--chunk-size", str(256 << 20), "decode"], b"hello world!"), 64 << 10)


class Help(unittest.TestCase):
    SUBCOMMANDS = ["encode", "decode", "qp-decode", "qp-encode", "translate", "table", "charsets"]

    def test_every_subcommand_has_examples(self):
        for sub in self.SUBCOMMANDS:
            result = run([sub, "--help"])
            self.assertEqual(result.returncode, 0, sub)
            self.assertIn(f"\nExamples:\n  talvine ".encode(), result.stdout, sub)

    def test_man_page_shows_every_subcommand(self):
        page = read(os.environ["TALVINE_MAN"]).decode()
        self.assertTrue(page.startswith(".\\\" DO NOT MODIFY THIS FILE!"))
        page = page.replace("\\-", "-")
        listed = re.search(r'\.SS "Subcommands:"\n(.*?)\n\.SS', page, re.S).group(1)  # the list, as in --help
        for sub in self.SUBCOMMANDS:
            self.assertIn(f"talvine {sub}", page, sub)
            self.assertIn(f".TP\n{sub}\n", listed, sub)


class RoundTrip(unittest.TestCase):
    def test_20_mib(self):
        data = random.Random(20).randbytes(20 << 20)
        source = write("round-trip.bin", data)
        encoded = subprocess.run([TOOL, "encode", "-w", "76", source], capture_output=True, check=True).stdout
        self.assertEqual(len(encoded), (len(data) * 4 + 2) // 3 + len(data) * 4 // 3 // 76)
        decoded = subprocess.run([TOOL, "decode"], input=encoded, capture_output=True, check=True).stdout
        self.assertTrue(decoded == data)


class ReadmeExample(unittest.TestCase):
    def test_jobs_run_as_shown(self):
        with open(README, encoding="utf-8") as f:
            jobs = re.search(r"Real jobs, each one command:\n\n```sh\n(.*?)```", f.read(), re.S).group(1)
        write("letter.txt", "Привет, мир".encode("cp1251"))
        write("part.txt", quopri.encodestring("Päivää, maailma! ".encode("latin-1") * 9).replace(b"\n", b"\r\n"))
        write("photo.jpg", random.Random(13).randbytes(1000))
        env = dict(os.environ, PATH=os.path.dirname(TOOL) + os.pathsep + os.environ["PATH"])
        for job in jobs.splitlines():
            result = subprocess.run(job, shell=True, env=env, capture_output=True)
            self.assertEqual((result.returncode, result.stderr), (0, b""), job)
        self.assertEqual(read("letter.koi8"), "Привет, мир".encode("koi8-r"))
        self.assertEqual(base64.b64decode(read("photo.b64")), read("photo.jpg"))

    def test_prints_what_the_readme_shows(self):
        with open(README, encoding="utf-8") as f:
            shown = re.search(r"```c\n.*?```\n\nIt prints:\n\n```text\n(.*?)```", f.read(), re.S).group(1)
        result = subprocess.run([os.environ["TALVINE_README_EXAMPLE"]], capture_output=True, check=True)
        self.assertEqual(result.stdout.decode(), shown)


if __name__ == "__main__":
    unittest.main()
