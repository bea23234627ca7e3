/* The start of a program built for the MSVC target without the MSVC
 * runtime, which a real MSVC build links instead: msvcrt.dll sets its own
 * standard streams up when it loads, and its exit() flushes them. */
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);

int main(void);

void __cdecl mainCRTStartup(void) { exit(main()); }
