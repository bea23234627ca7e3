// The Windows host: loads Talvine.dll as any program would and checks it
// from the outside.  Prints one line per failure; exit status 0 only when
// there is none.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cases/bounds.h"
#include "cases/check.h"
#include "cases/offsets.h"
#include "cases/random.h"
#include "call_probe.h"
#include "talvine_version.h"
#include "watched_api.h"
#include "workloads.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);  // dll_main.cpp, linked in as well

namespace {

using namespace talvine::windows;
using talvine::cases::Api;

constexpr char kDll[] = "Talvine.dll";
constexpr int kRepeatedCalls = 10000;
constexpr int kLoadCycles = 200;

using GetVersion = std::int32_t(TALVINE_CALL *)();

int g_failures = 0;

void fail(const char *section, const std::string &what) {
    std::printf("FAIL %s: %s\n", section, what.c_str());
    ++g_failures;
}

void fail_all(const char *section, const std::vector<std::string> &failures) {
    for (const std::string &f : failures) fail(section, f);
}

const void *find(HMODULE module, const char *name) {
    return reinterpret_cast<const void *>(GetProcAddress(module, name));
}

const void *find(HMODULE module, std::uint16_t ordinal) {
    return reinterpret_cast<const void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

// The version through the export found by ordinal, as a host that keeps
// no state between loads would ask for it.
std::int32_t version_of(HMODULE module) {
    const void *fn = find(module, kExportNames[kGetDLLVer].ordinal);
    return fn ? reinterpret_cast<GetVersion>(fn)() : -1;
}

// Every export by its export-table name and by ordinal, at the same
// address; under no other form of its name.
Targets resolve(HMODULE module) {
    Targets targets{};
    for (std::size_t i = 0; i < kExportCount; ++i) {
        const ExportName &e = kExportNames[i];
        const std::string name = exported_name(e);
        targets[i] = find(module, name.c_str());
        if (!targets[i]) fail("exports", name + " not found by name");
        if (find(module, e.ordinal) != targets[i])
            fail("exports", name + " has another address by ordinal " + std::to_string(e.ordinal));
        const std::string suffix = std::string(e.decorated).substr(std::string(e.decorated).find('@'));
        for (const std::string &other : {std::string(e.decorated), std::string(e.plain), e.plain + suffix})
            if (other != name && find(module, other.c_str())) fail("exports", "also exported as " + other);
    }
    return targets;
}

// The shared case tables and bounds, the seeded random cases against the
// reference model (on the back-end that the DLL chose) and the long texts;
// then the tables and the long texts with the stack pointer at every
// remainder modulo 16 that a host may give: a 4-byte-aligned i386 host must
// get what an aligned one gets.
void check_calls(const Api &api) {
    fail_all("cases", talvine::cases::run_all_cases(api));
    fail_all("bounds", talvine::cases::run_bound_checks(api));
    fail_all("offsets", talvine::cases::run_offset_sweeps(api));
    fail_all("random cases", talvine::cases::run_random_cases(api));
    std::vector<std::string> failures;
    const std::string aligned = long_text_transcript(api, failures);
    fail_all("long texts", failures);
    for (const std::uint32_t remainder : std::span(kCallRemainders).subspan(1)) {
        set_call_remainder(remainder);
        const std::string section = "stack " + std::to_string(remainder) + " mod 16";
        fail_all(section.c_str(), talvine::cases::run_all_cases(api));
        failures.clear();
        if (long_text_transcript(api, failures) != aligned) fail(section.c_str(), "long texts give other results");
        fail_all(section.c_str(), failures);
    }
    set_call_remainder(0);
    fail_all("calling convention", take_call_failures());
}

// Each export many times in a row, the stack remainder changing from call
// to call; every call must give what the first gave.
void check_repeated_calls(const Api &api) {
    const auto outcome = [](std::int32_t result, std::int32_t count, const std::string &bytes) {
        return std::to_string(result) + " " + std::to_string(count) + " " + bytes;
    };
    const std::vector<std::pair<const char *, std::function<std::string()>>> calls{
        {"fnGetDLLVer", [&] { return outcome(api.get_version(), 0, ""); }},
        {"fnTalvineXLT",
         [&] {
             std::string buf = "abc";
             char *p = buf.data();
             return outcome(api.xlt("aA", &p, 3, 1), 0, buf);
         }},
        {"fnEncoderB64",
         [&] {
             std::string buf(8, '\0');
             char *p = buf.data();
             std::int32_t n = 0;
             return outcome(api.encode(nullptr, "Man!", 0, &p, &n, 4), n, buf);
         }},
        {"fnDecoderB64",
         [&] {
             std::string buf(8, '\0');
             char *p = buf.data();
             std::int32_t n = 0;
             return outcome(api.decode_b64("aA", "YWJj\nZA", &p, &n), n, buf);
         }},
        {"fnDecoderQP",
         [&] {
             std::string buf(8, '\0');
             char *p = buf.data();
             std::int32_t n = 0;
             return outcome(api.decode_qp("", "a=3Db=\nc", &p, &n), n, buf);
         }},
    };
    for (const auto &[name, call] : calls) {
        const std::string first = call();
        for (int i = 1; i < kRepeatedCalls; ++i) {
            set_call_remainder(kCallRemainders[static_cast<std::size_t>(i) % kCallRemainders.size()]);
            if (call() != first) {
                fail("repeated calls", std::string(name) + " call " + std::to_string(i + 1) + " differs from the first");
                break;
            }
        }
    }
    set_call_remainder(0);
    fail_all("repeated calls", take_call_failures());
}

void check_load_entry() {
    const DWORD reasons[] = {DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, 77};
    for (const DWORD reason : reasons)
        if (DllMain(nullptr, reason, nullptr) != TRUE) fail("DllMain", "reason " + std::to_string(reason) + " not TRUE");
}

// Loads, asks for the version, frees; after the last reference is gone
// the module must be gone too.  Returns why that failed, or "".
std::string load_once(bool expect_unloaded) {
    const HMODULE module = LoadLibraryA(kDll);
    if (!module) return "LoadLibraryA failed, error " + std::to_string(GetLastError());
    const std::int32_t version = version_of(module);
    if (!FreeLibrary(module)) return "FreeLibrary failed";
    if (version != TALVINE_DLL_VERSION) return "fnGetDLLVer answered " + std::to_string(version);
    if (expect_unloaded && GetModuleHandleA(kDll)) return "still loaded after FreeLibrary";
    return "";
}

// Loads and frees `cycles` times; reports the first cycle that fails.
void load_repeatedly(const char *section, int cycles, bool expect_unloaded) {
    for (int i = 1; i <= cycles; ++i)
        if (const std::string failure = load_once(expect_unloaded); !failure.empty()) {
            fail(section, "load " + std::to_string(i) + ": " + failure);
            return;
        }
}

std::atomic<bool> g_stop{false};
std::atomic<int> g_thread_load_failures{0};

DWORD WINAPI short_lived(LPVOID) { return 0; }

// Starts and ends threads until told to stop: each one attaches to and
// detaches from every loaded module.
DWORD WINAPI thread_churn(LPVOID) {
    while (!g_stop.load()) {
        const HANDLE t = CreateThread(nullptr, 0, short_lived, nullptr, 0, nullptr);
        if (t) {
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
        }
    }
    return 0;
}

// Loads and frees the DLL on its own thread, at the same time as the main one.
DWORD WINAPI thread_loads(LPVOID) {
    while (!g_stop.load()) {
        const HMODULE module = LoadLibraryA(kDll);
        if (!module || version_of(module) != TALVINE_DLL_VERSION) ++g_thread_load_failures;
        if (module) FreeLibrary(module);
    }
    return 0;
}

void check_loads_among_threads() {
    std::vector<HANDLE> threads;
    for (LPTHREAD_START_ROUTINE body : {thread_churn, thread_churn, thread_churn, thread_loads}) {
        const HANDLE t = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
        if (t) threads.push_back(t);
        else fail("threads", "CreateThread failed");
    }
    load_repeatedly("loads among threads", kLoadCycles, false);
    g_stop = true;
    for (const HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    if (g_thread_load_failures) fail("threads", std::to_string(g_thread_load_failures.load()) + " loads on a second thread failed");
}

}  // namespace

int main() {
    const HMODULE module = LoadLibraryA(kDll);
    if (!module) {
        fail("load", "LoadLibraryA(\"Talvine.dll\") failed, error " + std::to_string(GetLastError()));
        return 1;
    }
    const Targets targets = resolve(module);
    for (const void *target : targets)
        if (!target) return 1;
    const Api api = watched_api(targets);

    if (api.get_version() != TALVINE_DLL_VERSION) fail("version", "first answer is not " + std::to_string(TALVINE_DLL_VERSION));
    check_calls(api);
    check_repeated_calls(api);
    if (api.get_version() != TALVINE_DLL_VERSION) fail("version", "last answer is not " + std::to_string(TALVINE_DLL_VERSION));
    fail_all("calling convention", take_call_failures());
    check_load_entry();

    if (!FreeLibrary(module)) fail("unload", "FreeLibrary failed");
    if (GetModuleHandleA(kDll)) fail("unload", "still loaded after FreeLibrary");
    load_repeatedly("repeated loads", kLoadCycles, true);
    check_loads_among_threads();
    load_repeatedly("last load", 1, true);

    if (g_failures) {
        std::printf("%d failures\n", g_failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
