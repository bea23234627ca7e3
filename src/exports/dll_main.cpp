// The load entry.  The library has nothing to set up or tear down, so every
// notification succeeds; thread notifications stay switched on because
// DllMain leaves them alone.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
