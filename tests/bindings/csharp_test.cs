// The C# declarations of bindings/csharp over the native library: Codec on
// known answers, refusals and round trips, the raw declarations as a host
// calls them, and the 32-bit declarations against the DLL's export table.
// Prints one line per failure; exit status 0 only when there is none.
//
// Usage: mono csharp_test.exe VERSION TALVINE_DEF
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Talvine;

static class CsharpTest
{
    static int failures;

    static void Expect(bool ok, string what)
    {
        if (ok) return;
        Console.WriteLine("FAIL " + what);
        ++failures;
    }

    // One byte per character: the tables below are 8-bit text.
    static byte[] B(string text)
    {
        return text.Select(c => checked((byte)c)).ToArray();
    }

    static string Show(byte[] bytes)
    {
        return "[" + string.Join(" ", bytes.Select(b => b.ToString("X2"))) + "]";
    }

    static void Same(byte[] got, string want, string what)
    {
        Expect(got.SequenceEqual(B(want)), what + ": " + Show(got) + ", expected " + Show(B(want)));
    }

    static void Throws<E>(Action call, string what) where E : Exception
    {
        try
        {
            call();
        }
        catch (E)
        {
            return;
        }
        Expect(false, what + " did not throw " + typeof(E).Name);
    }

    static void KnownAnswers(int version)
    {
        Expect(Codec.Version == version, "Version " + Codec.Version);
        Same(Codec.Encode(B("Man")), "TWFu", "Encode 'Man'");
        Same(Codec.Encode(B("Hello, world"), 4), "SGVs\nbG8s\nIHdv\ncmxk\n", "Encode, lines of 4");
        Same(Codec.Encode(B("a\0b")), "YQBi", "Encode over a zero byte");
        Same(Codec.Encode(new byte[0]), "", "Encode nothing");
        Same(Codec.DecodeBase64(B("TWE")), "Ma", "DecodeBase64 'TWE', the incomplete byte not counted");
        Same(Codec.DecodeBase64(B("YWJj\nZA"), B("aAdD")), "AbcD", "DecodeBase64 with a table");
        Same(Codec.DecodeBase64(B("\n\n")), "", "DecodeBase64 of line breaks");
        Same(Codec.DecodeQuotedPrintable(B("J=E4rvi=\nranta"), B("\u00E4a")), "Jarviranta", "DecodeQuotedPrintable with a table");
        Same(Codec.DecodeQuotedPrintable(B("a=3db=4=G=")), "a=b=4=G", "DecodeQuotedPrintable, malformed escapes");
        Same(Codec.Translate(B("ABCab"), B("AaBb")), "abCab", "Translate forward");
        Same(Codec.Translate(B("ABCab"), B("AaBb"), true), "ABCAB", "Translate reverse");
        Same(Codec.Translate(B("A\0A\0"), B("Aa")), "a\0a\0", "Translate over zero bytes");
    }

    static void Refusals()
    {
        Throws<ArgumentException>(() => Codec.DecodeBase64(B("TW\0Fu")), "DecodeBase64 of a zero byte");
        Throws<ArgumentException>(() => Codec.DecodeQuotedPrintable(B("a"), B("a\0")), "a table with a zero byte");
        Throws<ArgumentNullException>(() => Codec.Encode(null), "Encode(null)");
    }

    static void RoundTrips()
    {
        var random = new Random(241);
        for (int n = 0; n < 200; ++n)
        {
            var data = new byte[n];
            random.NextBytes(data);
            foreach (int lineLength in new[] { 0, 1, 4, 76 })
                Expect(Codec.DecodeBase64(Codec.Encode(data, lineLength)).SequenceEqual(data),
                       "round trip of " + n + " bytes at lines of " + lineLength);
        }
    }

    // The raw declarations as a host calls them: the pointer variable holds
    // the pinned buffer's address and keeps it, the stored bytes (with the
    // incomplete one) and nothing after them, the count through ref int.
    static void RawDeclarations()
    {
        var buffer = Enumerable.Repeat((byte)0xCC, 8).ToArray();
        GCHandle pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
        try
        {
            IntPtr address = pin.AddrOfPinnedObject(), output = address;
            int length = -1;
            int result = NativeMethods.fnDecoderB64(B("\0"), B("TWE\0"), ref output, ref length);
            Expect(result == 0 && length == 2 && output == address, "fnDecoderB64 result " + result + ", length " + length);
            Same(buffer, "Ma\0\u00CC\u00CC\u00CC\u00CC\u00CC", "fnDecoderB64 'TWE' into the buffer");

            result = NativeMethods.fnEncoderB64(IntPtr.Zero, B("Man\0"), 0, ref output, ref length, 0);
            Expect(result == 4 && length == 4 && output == address, "fnEncoderB64 result " + result + ", length " + length);
            Same(buffer, "TWFu\u00CC\u00CC\u00CC\u00CC", "fnEncoderB64 'Man' into the buffer");

            result = NativeMethods.fnTalvineXLT(B("TtFf\0"), ref output, 3, 1);
            Expect(result == 3 && output == address, "fnTalvineXLT result " + result);
            Same(buffer, "tWfu\u00CC\u00CC\u00CC\u00CC", "fnTalvineXLT over 3 bytes");
        }
        finally
        {
            pin.Free();
        }
    }

    // The 32-bit declarations cannot be called here, so they are read: each
    // names an export of talvine.def, stdcall, with the argument bytes that
    // its parameters take (4 each); the plain ones name their function.
    static void Declarations(string defFile)
    {
        var exports = new HashSet<string>();
        foreach (string line in File.ReadAllLines(defFile))
        {
            Match m = Regex.Match(line, @"^\s*(_fn\w+@\d+)\s*=");
            if (m.Success) exports.Add(m.Groups[1].Value);
        }
        Expect(exports.Count == 5, defFile + ": " + exports.Count + " exports");
        var declared = new HashSet<string>();
        foreach (MethodInfo method in typeof(NativeMethods.Decorated).GetMethods(BindingFlags.Public | BindingFlags.Static))
        {
            var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
            string want = "_" + method.Name + "@" + 4 * method.GetParameters().Length;
            Expect(import.EntryPoint == want, method.Name + " imports " + import.EntryPoint + ", expected " + want);
            Expect(import.CallingConvention == CallingConvention.StdCall, method.Name + " is not stdcall");
            declared.Add(import.EntryPoint);
        }
        Expect(declared.SetEquals(exports), "the decorated declarations are not the exports of " + defFile);
        foreach (MethodInfo method in typeof(NativeMethods.Plain).GetMethods(BindingFlags.Public | BindingFlags.Static))
        {
            var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
            Expect(import.EntryPoint == method.Name && import.CallingConvention == CallingConvention.Cdecl,
                   method.Name + " imports " + import.EntryPoint + " as " + import.CallingConvention);
        }
    }

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.WriteLine("usage: csharp_test.exe VERSION TALVINE_DEF");
            return 2;
        }
        Expect(!NativeMethods.IsDecorated, "the decorated names chosen for " + Environment.OSVersion);
        KnownAnswers(int.Parse(args[0]));
        Refusals();
        RoundTrips();
        RawDeclarations();
        Declarations(args[1]);
        if (failures > 0) return 1;
        Console.WriteLine("all checks passed");
        return 0;
    }
}
