// A buffer whose last usable byte lies right before an inaccessible page, so
// that any read or write past its end faults at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace talvine::support {

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : size_(size) {
        const std::size_t page = page_size();
        usable_ = (size + page - 1) / page * page;
        total_ = usable_ + page;
#ifdef _WIN32
        void *base = VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old = 0;
        if (base == nullptr || !VirtualProtect(static_cast<char *>(base) + usable_, page, PAGE_NOACCESS, &old))
            std::abort();
#else
        void *base = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED || mprotect(static_cast<char *>(base) + usable_, page, PROT_NONE) != 0) std::abort();
#endif
        base_ = static_cast<std::uint8_t *>(base);
    }

    ~GuardedBuffer() {
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, total_);
#endif
    }

    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    // The first of size() usable bytes; the byte after the last one faults.
    std::uint8_t *data() { return base_ + usable_ - size_; }
    const std::uint8_t *data() const { return base_ + usable_ - size_; }
    std::size_t size() const { return size_; }

    // The first byte of the page that holds data(): the bytes from here to
    // data() are usable too, and belong to no one.
    std::uint8_t *page_start() { return base_ + (usable_ - size_) / page_size() * page_size(); }

    // From now on a write to any usable byte faults too.
    void protect_read_only() {
        if (usable_ == 0) return;
#ifdef _WIN32
        DWORD old = 0;
        if (!VirtualProtect(base_, usable_, PAGE_READONLY, &old)) std::abort();
#else
        if (mprotect(base_, usable_, PROT_READ) != 0) std::abort();
#endif
    }

    // From now on a write to a byte of the `count` pages from the `first`
    // page of the usable bytes on (page 0 holds the lowest of them) faults.
    void protect_pages_read_only(std::size_t first, std::size_t count) {
        const std::size_t page = page_size();
        if ((first + count) * page > usable_) std::abort();
        std::uint8_t *const from = base_ + first * page;
#ifdef _WIN32
        DWORD old = 0;
        if (!VirtualProtect(from, count * page, PAGE_READONLY, &old)) std::abort();
#else
        if (mprotect(from, count * page, PROT_READ) != 0) std::abort();
#endif
    }

    static std::size_t page_size() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

private:
    std::size_t size_;
    std::size_t usable_ = 0;
    std::size_t total_ = 0;
    std::uint8_t *base_ = nullptr;
};

}  // namespace talvine::support
