// Talvine from C#: the P/Invoke declarations of the five functions, and
// Codec, whose methods size the buffers by the library's rules and return
// the resulting bytes.
//
//     byte[] text = Talvine.Codec.Encode(Encoding.ASCII.GetBytes("Man"));  // "TWFu"
//
// DllImport's "talvine" is Talvine.dll on Windows (the 32-bit or the 64-bit
// one, as the process is) and libtalvine.so elsewhere.  The 32-bit DLL
// exports stdcall functions under decorated names, every other build the
// plain names in the platform's C convention; NativeMethods calls the one
// that the process has.
//
// Strings cross as byte[] and never as string: the library works on 8-bit
// bytes, which no character set conversion may touch.  Every byte[] that
// the library reads up to a zero byte (szTable, the decoders' szSource, and
// the encoder's when nCount is 0) must end with one.  An output reference
// (ref IntPtr) holds the address of a buffer that the caller has pinned;
// the library writes from its first byte on and never changes the IntPtr.
using System;
using System.Runtime.InteropServices;

namespace Talvine
{
    public static class NativeMethods
    {
        public const string Library = "talvine";

        // The 32-bit Talvine.dll: stdcall, and the names of its export table.
        public static class Decorated
        {
            [DllImport(Library, EntryPoint = "_fnGetDLLVer@0", ExactSpelling = true, CallingConvention = CallingConvention.StdCall)]
            public static extern int fnGetDLLVer();

            [DllImport(Library, EntryPoint = "_fnTalvineXLT@16", ExactSpelling = true, CallingConvention = CallingConvention.StdCall)]
            public static extern int fnTalvineXLT(byte[] szTable, ref IntPtr ppBuffer, int nCount, int nDirection);

            [DllImport(Library, EntryPoint = "_fnEncoderB64@24", ExactSpelling = true, CallingConvention = CallingConvention.StdCall)]
            public static extern int fnEncoderB64(IntPtr pReserved, byte[] szSource, int nCount, ref IntPtr ppOutput,
                                                  ref int pnOutLen, int nLineLen);

            [DllImport(Library, EntryPoint = "_fnDecoderB64@16", ExactSpelling = true, CallingConvention = CallingConvention.StdCall)]
            public static extern int fnDecoderB64(byte[] szTable, byte[] szSource, ref IntPtr ppOutput, ref int pnOutLen);

            [DllImport(Library, EntryPoint = "_fnDecoderQP@16", ExactSpelling = true, CallingConvention = CallingConvention.StdCall)]
            public static extern int fnDecoderQP(byte[] szTable, byte[] szSource, ref IntPtr ppOutput, ref int pnOutLen);
        }

        // The 64-bit Talvine.dll and libtalvine.so: plain names, the C convention.
        public static class Plain
        {
            [DllImport(Library, EntryPoint = "fnGetDLLVer", ExactSpelling = true, CallingConvention = CallingConvention.Cdecl)]
            public static extern int fnGetDLLVer();

            [DllImport(Library, EntryPoint = "fnTalvineXLT", ExactSpelling = true, CallingConvention = CallingConvention.Cdecl)]
            public static extern int fnTalvineXLT(byte[] szTable, ref IntPtr ppBuffer, int nCount, int nDirection);

            [DllImport(Library, EntryPoint = "fnEncoderB64", ExactSpelling = true, CallingConvention = CallingConvention.Cdecl)]
            public static extern int fnEncoderB64(IntPtr pReserved, byte[] szSource, int nCount, ref IntPtr ppOutput,
                                                  ref int pnOutLen, int nLineLen);

            [DllImport(Library, EntryPoint = "fnDecoderB64", ExactSpelling = true, CallingConvention = CallingConvention.Cdecl)]
            public static extern int fnDecoderB64(byte[] szTable, byte[] szSource, ref IntPtr ppOutput, ref int pnOutLen);

            [DllImport(Library, EntryPoint = "fnDecoderQP", ExactSpelling = true, CallingConvention = CallingConvention.Cdecl)]
            public static extern int fnDecoderQP(byte[] szTable, byte[] szSource, ref IntPtr ppOutput, ref int pnOutLen);
        }

        // Only the 32-bit Windows DLL has the decorated names.
        public static readonly bool IsDecorated =
            IntPtr.Size == 4 && Environment.OSVersion.Platform == PlatformID.Win32NT;

        public static int fnGetDLLVer()
        {
            return IsDecorated ? Decorated.fnGetDLLVer() : Plain.fnGetDLLVer();
        }

        public static int fnTalvineXLT(byte[] szTable, ref IntPtr ppBuffer, int nCount, int nDirection)
        {
            return IsDecorated ? Decorated.fnTalvineXLT(szTable, ref ppBuffer, nCount, nDirection)
                               : Plain.fnTalvineXLT(szTable, ref ppBuffer, nCount, nDirection);
        }

        public static int fnEncoderB64(IntPtr pReserved, byte[] szSource, int nCount, ref IntPtr ppOutput,
                                       ref int pnOutLen, int nLineLen)
        {
            return IsDecorated
                ? Decorated.fnEncoderB64(pReserved, szSource, nCount, ref ppOutput, ref pnOutLen, nLineLen)
                : Plain.fnEncoderB64(pReserved, szSource, nCount, ref ppOutput, ref pnOutLen, nLineLen);
        }

        public static int fnDecoderB64(byte[] szTable, byte[] szSource, ref IntPtr ppOutput, ref int pnOutLen)
        {
            return IsDecorated ? Decorated.fnDecoderB64(szTable, szSource, ref ppOutput, ref pnOutLen)
                               : Plain.fnDecoderB64(szTable, szSource, ref ppOutput, ref pnOutLen);
        }

        public static int fnDecoderQP(byte[] szTable, byte[] szSource, ref IntPtr ppOutput, ref int pnOutLen)
        {
            return IsDecorated ? Decorated.fnDecoderQP(szTable, szSource, ref ppOutput, ref pnOutLen)
                               : Plain.fnDecoderQP(szTable, szSource, ref ppOutput, ref pnOutLen);
        }
    }

    // The five functions over byte arrays.  Texts and tables must hold no
    // zero byte (ArgumentException), since the library would stop there;
    // data to encode or translate may.  An output whose count would not fit
    // 32 bits throws OverflowException.
    public static class Codec
    {
        public static int Version
        {
            get { return NativeMethods.fnGetDLLVer(); }
        }

        // Base64 without "=" padding; with lineLength > 0 an LF after every
        // lineLength-th complete symbol.
        public static byte[] Encode(byte[] data, int lineLength = 0)
        {
            if (data == null) throw new ArgumentNullException("data");
            if (data.Length == 0) return new byte[0];   // a count of 0 would measure up to a zero byte
            long symbols = (8L * data.Length + 5) / 6;
            long size = symbols + (lineLength > 0 ? 8L * data.Length / 6 / lineLength : 0);
            if (size > int.MaxValue) throw new OverflowException("talvine: the output count would not fit 32 bits");
            var output = new byte[size];
            int length = 0;
            Checked(Pinned(output, p => NativeMethods.fnEncoderB64(IntPtr.Zero, data, data.Length, ref p, ref length, lineLength)));
            return Prefix(output, length);
        }

        // The bytes of Base64 text; every byte that is not one of the 64
        // symbols is ignored, and bits left over at the end are dropped.  A
        // non-empty table translates them forward.
        public static byte[] DecodeBase64(byte[] text, byte[] table = null)
        {
            byte[] source = Terminated(text, "text"), pairs = Terminated(table ?? new byte[0], "table");
            var output = new byte[Math.Max(((long)text.Length * 3 + 3) / 4, 1)];
            int length = 0;
            Checked(Pinned(output, p => NativeMethods.fnDecoderB64(pairs, source, ref p, ref length)));
            return Prefix(output, length);
        }

        // The bytes of quoted-printable text: "=" LF and a final "=" give
        // nothing, "=" and two hexadecimal digits one byte, anything else
        // stands as it is.  A non-empty table translates them forward.
        public static byte[] DecodeQuotedPrintable(byte[] text, byte[] table = null)
        {
            byte[] source = Terminated(text, "text"), pairs = Terminated(table ?? new byte[0], "table");
            var output = new byte[Math.Max(text.Length, 1)];
            int length = 0;
            Checked(Pinned(output, p => NativeMethods.fnDecoderQP(pairs, source, ref p, ref length)));
            return Prefix(output, length);
        }

        // A copy of buffer with each byte that is the first of a pair of the
        // table replaced by its second (the second by the first when
        // reverse); the earliest pair wins.
        public static byte[] Translate(byte[] buffer, byte[] table, bool reverse = false)
        {
            if (buffer == null) throw new ArgumentNullException("buffer");
            byte[] pairs = Terminated(table, "table");
            var output = (byte[])buffer.Clone();
            if (output.Length == 0) return output;   // a count of 0 would measure up to a zero byte
            Pinned(output, p => NativeMethods.fnTalvineXLT(pairs, ref p, output.Length, reverse ? 0 : 1));
            return output;
        }

        static byte[] Terminated(byte[] text, string name)
        {
            if (text == null) throw new ArgumentNullException(name);
            if (Array.IndexOf(text, (byte)0) >= 0)
                throw new ArgumentException("talvine: the " + name + " holds a zero byte, which would end it", name);
            var terminated = new byte[text.Length + 1];
            Array.Copy(text, terminated, text.Length);
            return terminated;
        }

        // Calls with the address of the pinned buffer in the pointer variable.
        static int Pinned(byte[] buffer, Func<IntPtr, int> call)
        {
            GCHandle pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try
            {
                return call(pin.AddrOfPinnedObject());
            }
            finally
            {
                pin.Free();
            }
        }

        static void Checked(int result)
        {
            if (result < 0) throw new OverflowException("talvine: the output count would not fit 32 bits");
        }

        static byte[] Prefix(byte[] output, int length)
        {
            Array.Resize(ref output, length);
            return output;
        }
    }
}
