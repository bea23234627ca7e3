"""Plain models of what the talvine tool writes, one byte at a time."""
import base64

SYMBOLS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
HEX = b"0123456789ABCDEFabcdef"


def encode(data, columns):
    """Base64 without '=', an LF after every `columns`-th complete symbol."""
    text = base64.b64encode(data).rstrip(b"=")
    complete = len(data) * 8 // 6
    out = bytearray()
    for i, symbol in enumerate(text, 1):
        out.append(symbol)
        if columns > 0 and i % columns == 0 and i <= complete:
            out.append(10)
    return bytes(out)


def pair_map(table, reverse=False):
    """Earliest pair wins; a last, unpaired byte matches nothing."""
    mapping = {}
    for k in range(0, len(table) - 1, 2):
        first, second = table[k], table[k + 1]
        if reverse:
            first, second = second, first
        mapping.setdefault(first, second)
    return mapping


def translate(data, table, reverse=False):
    mapping = pair_map(table, reverse)
    return bytes(mapping.get(b, b) for b in data)


def decode(text, table=b""):
    """Only the 64 symbols count; whole bytes only."""
    bits = "".join(format(SYMBOLS.index(c), "06b") for c in text if c in SYMBOLS)
    out = bytes(int(bits[k:k + 8], 2) for k in range(0, len(bits) - 7, 8))
    return translate(out, table)


def qp_decode(text, table=b""):
    """A zero byte is an ordinary byte in a stream."""
    out = bytearray()
    i = 0
    while i < len(text):
        rest = text[i + 1:i + 3]
        if text[i] != ord("="):
            out.append(text[i])
            i += 1
        elif not rest:
            i += 1
        elif rest[0] == 10:
            i += 2
        elif len(rest) == 2 and rest[0] in HEX and rest[1] in HEX:
            out.append(int(rest, 16))
            i += 3
        else:
            out.append(text[i])
            i += 1
    return translate(bytes(out), table)


def qp_decode_crlf(text, table=b""):
    """Mail as stored: '=', up to 998 blanks and CR LF or LF (or the end of the
    text) is a soft break; then as qp_decode."""
    out = bytearray()
    i = 0
    while i < len(text):
        out.append(text[i])
        j = i + 1
        if text[i] == ord("="):
            while j < len(text) and text[j] in b" \t":
                j += 1
            end = 1 if text[j:j + 1] == b"\n" else 2 if text[j:j + 2] == b"\r\n" else 0
            if j - i - 1 <= 998 and (end or j == len(text)):
                if end:
                    out.append(10)
                i = j + end
                continue
        i += 1
    return qp_decode(bytes(out), table)
