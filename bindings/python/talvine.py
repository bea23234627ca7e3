"""Talvine from Python, over ctypes: Base64 and quoted-printable for 8-bit
text, and the byte translator that carries text from one single-byte
character set into another.

    import talvine
    talvine.encode(b"Man")                          # b'TWFu'
    talvine.encode(b"Hello, world", line_len=4)     # b'SGVs\\nbG8s\\nIHdv\\ncmxk\\n'
    talvine.decode_b64(b"TWFu")                     # b'Man'
    talvine.decode_qp(b"J=E4rvi", table=b"\\xe4a")   # b'Jarvi'
    talvine.translate(b"Abc", b"aA", reverse=True)  # b'abc'

Every function takes bytes-like objects and returns bytes; the buffers are
sized by the library's rules.  The decoders and every table read
zero-terminated text, so a zero byte in them is refused (ValueError).  An
input whose output count would not fit 32 bits raises OverflowError.

The library is loaded from the path in the environment variable
TALVINE_LIBRARY, or else found by the system's search: Talvine.dll on
Windows (Python 3.8 and later search the program's folder, the system
folders and those given to os.add_dll_directory), libtalvine.so elsewhere.
The 32-bit Talvine.dll is called through stdcall under its decorated
export names, the 64-bit one and libtalvine.so under their plain names.
"""

import ctypes
import ctypes.util
import os
import sys

__all__ = ["encode", "decode_b64", "decode_qp", "translate", "version"]

_INT32_MAX = 2**31 - 1

_int32 = ctypes.c_int32
_pointer_variable = ctypes.POINTER(ctypes.c_void_p)
_length_variable = ctypes.POINTER(ctypes.c_int32)
_PROTOTYPES = {
    "fnGetDLLVer": [],
    "fnTalvineXLT": [ctypes.c_char_p, _pointer_variable, _int32, _int32],
    "fnEncoderB64": [ctypes.c_void_p, ctypes.c_char_p, _int32, _pointer_variable, _length_variable, _int32],
    "fnDecoderB64": [ctypes.c_char_p, ctypes.c_char_p, _pointer_variable, _length_variable],
    "fnDecoderQP": [ctypes.c_char_p, ctypes.c_char_p, _pointer_variable, _length_variable],
}


def _decorated(name, argtypes):
    """stdcall's export name: every argument takes 4 bytes on the stack."""
    return f"_{name}@{4 * len(argtypes)}"


def _load():
    path = os.environ.get("TALVINE_LIBRARY")
    if not path:
        path = "Talvine.dll" if sys.platform == "win32" else ctypes.util.find_library("talvine") or "libtalvine.so"
    library = ctypes.CDLL(path)
    try:
        library[_decorated("fnGetDLLVer", [])]
    except AttributeError:
        return library, lambda name, argtypes: name
    return ctypes.WinDLL(path, handle=library._handle), _decorated


def _functions():
    library, export_name = _load()
    functions = {}
    for name, argtypes in _PROTOTYPES.items():
        function = library[export_name(name, argtypes)]
        function.argtypes = argtypes
        function.restype = _int32
        functions[name] = function
    return functions


_fn = _functions()


def _text(data, what):
    """Bytes that the library reads up to their zero byte."""
    data = bytes(data)
    if 0 in data:
        raise ValueError(f"talvine: {what} holds a zero byte, which would end it")
    return data


def _output(size):
    """A buffer of `size` bytes and the pointer variable that holds its address."""
    buffer = ctypes.create_string_buffer(max(size, 1))
    return buffer, ctypes.c_void_p(ctypes.addressof(buffer))


def _checked(result):
    if result < 0:
        raise OverflowError("talvine: the output count would not fit 32 bits")
    return result


def version():
    """The library's version, major * 100 + minor (241 for 2.41)."""
    return _fn["fnGetDLLVer"]()


def encode(data, line_len=0):
    """Base64 of `data` without "=" padding; with line_len > 0 an LF after
    every line_len-th complete symbol."""
    data = bytes(data)
    n = len(data)
    if not -2**31 <= line_len <= _INT32_MAX:
        raise OverflowError("talvine: line_len does not fit 32 bits")
    if n == 0:
        return b""      # a count of 0 would measure the data up to a zero byte
    symbols = (8 * n + 5) // 6
    size = symbols + (8 * n // 6 // line_len if line_len > 0 else 0)
    if size > _INT32_MAX:
        raise OverflowError("talvine: the output count would not fit 32 bits")
    buffer, pointer = _output(size)
    length = _int32()
    _checked(_fn["fnEncoderB64"](None, data, n, ctypes.byref(pointer), ctypes.byref(length), line_len))
    return buffer.raw[:length.value]


def _decode(function, size, text, table):
    buffer, pointer = _output(size)
    length = _int32()
    _checked(function(table, text, ctypes.byref(pointer), ctypes.byref(length)))
    return buffer.raw[:length.value]


def decode_b64(text, table=b""):
    """The bytes of Base64 `text`; every byte that is not one of the 64
    symbols (LF, "=", CR, blanks) is ignored, and bits left over at the end
    are dropped.  A non-empty `table` translates them forward."""
    text, table = _text(text, "the text"), _text(table, "the table")
    return _decode(_fn["fnDecoderB64"], (3 * len(text) + 3) // 4, text, table)


def decode_qp(text, table=b""):
    """The bytes of quoted-printable `text`: "=" LF and a final "=" give
    nothing, "=" and two hexadecimal digits one byte, anything else stands
    as it is.  A non-empty `table` translates them forward."""
    text, table = _text(text, "the text"), _text(table, "the table")
    return _decode(_fn["fnDecoderQP"], len(text), text, table)


def translate(buf, table, reverse=False):
    """`buf` with each byte that is the first of a pair of `table` replaced
    by its second (the second by the first when `reverse`); the earliest
    pair wins.  Zero bytes in `buf` are bytes like any other."""
    data, table = bytes(buf), _text(table, "the table")
    if not data:
        return b""      # a count of 0 would measure the buffer up to a zero byte
    if len(data) > _INT32_MAX:
        raise OverflowError("talvine: the buffer is longer than 32 bits can count")
    buffer = ctypes.create_string_buffer(data, len(data))
    pointer = ctypes.c_void_p(ctypes.addressof(buffer))
    _fn["fnTalvineXLT"](table, ctypes.byref(pointer), len(data), 0 if reverse else 1)
    return buffer.raw
