/*
 * Counts heap allocations, frees and mutex locks made on one thread while a Tally is armed,
 * sorting them by which loaded object's code made the call. watchModule must run first: it uses
 * dl_iterate_phdr to find the executable load segments of the host executable and of the named
 * module, recording each as one address range. ScopedTally then arms a Tally for the current
 * thread. The replaced global operator new and delete, plus an interposed pthread_mutex_lock, take
 * their return address and count into that Tally. When a sanitizer is detected, none of these
 * replacements are compiled and available() reports false.
 */
#include "HeapWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  // Clang reports sanitizers through __has_feature and GCC through the __SANITIZE_* macros; either
  // one sets the same flag.
  #define VK_SANITIZER_OWNS_NEW 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VK_SANITIZER_OWNS_NEW 1
#endif

namespace
{
// Being thread_local, only calls on the thread that armed a tally are counted; null means that
// nothing is armed.
thread_local heapwatch::Tally* armedTally = nullptr;

struct CodeRange
{
    // The range is half-open, [start, end); both values at zero form the empty range, which
    // contains nothing.
    std::uintptr_t start = 0, end = 0;
    bool contains (std::uintptr_t address) const noexcept { return address >= start && address < end; }
};

// Written before any tally is armed; read by the operators on any thread.
CodeRange moduleCode, hostCode;

// Calls from host code increment only hostAllocations and add no bytes. Every other call counts
// toward allocations and bytes, and also toward allocationsFromModule when it comes from the
// module. Its address is kept until callers is full; after that, later calls are still counted but
// their addresses are not stored.
inline void noteAllocation (std::uintptr_t caller, std::size_t size) noexcept
{
    if (auto* tally = armedTally)
    {
        if (hostCode.contains (caller))
        {
            ++tally->hostAllocations;
            return;
        }

        ++tally->allocations;
        tally->bytes += size;
        if (moduleCode.contains (caller))
            ++tally->allocationsFromModule;
        if (tally->callersKept < heapwatch::Tally::maxCallers)
            tally->callers[tally->callersKept++] = caller;
    }
}

inline void noteFree (void* p, std::uintptr_t caller) noexcept
{
    // Deleting null counts nothing. Frees are split only between host code and everything else,
    // with no separate module count.
    if (p != nullptr)
        if (auto* tally = armedTally)
            ++(hostCode.contains (caller) ? tally->hostFrees : tally->frees);
}

void* allocate (std::size_t size)
{
    // A zero-size request asks malloc for one byte so that it still returns a usable pointer;
    // failure throws bad_alloc, as operator new must.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc expects the size to be a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become 32, and 0 becomes one alignment unit.
    size = (size + align - 1) / align * align;
    if (auto* p = std::aligned_alloc (align, size == 0 ? align : size))
        return p;
    throw std::bad_alloc();
}

struct CodeSearch
{
    const char* fileName; // an empty name stands for the host executable
    CodeRange range;
};

bool nameMatches (const char* path, const char* fileName)
{
    const auto pathLength = std::strlen (path);
    const auto wantedLength = std::strlen (fileName);
    // Other objects are matched by the end of their path, so a bare file name finds the module
    // wherever it was loaded from; an empty name matches only an empty path.
    if (wantedLength == 0)
        return pathLength == 0;
    return pathLength >= wantedLength && std::strcmp (path + pathLength - wantedLength, fileName) == 0;
}

int findCode (dl_phdr_info* info, std::size_t, void* data)
{
    auto& search = *static_cast<CodeSearch*> (data);
    // Returning 0 moves dl_iterate_phdr on to the next object, and returning 1 stops it at the
    // first match.
    if (! nameMatches (info->dlpi_name, search.fileName))
        return 0;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0)
            continue;

        const auto start = (std::uintptr_t) (info->dlpi_addr + header.p_vaddr);
        const auto end = start + (std::uintptr_t) header.p_memsz;
        // All executable load segments merge into one range from the lowest start to the highest
        // end. Segments at 0x1000..0x2000 and 0x5000..0x5800 give 0x1000..0x5800, gap included. A
        // start of 0 marks the range as not yet set.
        search.range.start = search.range.start == 0 ? start : std::min (search.range.start, start);
        search.range.end = std::max (search.range.end, end);
    }
    return 1;
}

CodeRange codeOf (const char* fileName)
{
    CodeSearch search { fileName, {} };
    dl_iterate_phdr (findCode, &search);
    return search.range;
}
} // namespace

namespace heapwatch
{
// Saves whichever tally was armed and restores it on destruction, so scopes can nest on one
// thread.
ScopedTally::ScopedTally (Tally& tally) noexcept : previous (armedTally) { armedTally = &tally; }
ScopedTally::~ScopedTally() { armedTally = previous; }

bool watchModule (const char* fileName)
{
    // The host executable is the object without a name (the first one listed).
    hostCode = codeOf ("");
    moduleCode = codeOf (fileName);
    // Fails if either object had no executable segment, for instance when no loaded object's path
    // ends in fileName.
    return moduleCode.end > moduleCode.start && hostCode.end > hostCode.start;
}

std::string describeCaller (std::uintptr_t address)
{
    char text[512];
    Dl_info info {};

    // Falls back to the bare address when dladdr knows no object for it; when a symbol is found,
    // the text gives the symbol name and file.
    if (dladdr ((void*) address, &info) == 0 || info.dli_fname == nullptr)
        std::snprintf (text, sizeof (text), "0x%lx", (unsigned long) address);
    else if (info.dli_sname != nullptr)
        std::snprintf (text, sizeof (text), "%s (%s)", info.dli_sname, info.dli_fname);
    else // a hidden symbol: the offset is what addr2line takes
        std::snprintf (text, sizeof (text), "%s+0x%lx", info.dli_fname,
                       (unsigned long) (address - (std::uintptr_t) info.dli_fbase));
    return text;
}

bool available() noexcept
{
#if VK_SANITIZER_OWNS_NEW
    return false;
#else
    return true;
#endif
}
} // namespace heapwatch

#if ! VK_SANITIZER_OWNS_NEW
// The module's mutex locks are counted the same way. The real lock is looked up on first use:
// libraries may lock in their constructors, before this file's statics exist. (dlsym locks with
// the loader's own internal lock, not through this function.)
namespace
{
using MutexLock = int (*) (pthread_mutex_t*);
MutexLock realMutexLock = nullptr;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // A lock counts only when it is called from module code on a thread that has an armed tally.
    if (auto* tally = armedTally)
        if (moduleCode.contains ((std::uintptr_t) __builtin_return_address (0)))
            ++tally->moduleMutexLocks;

    if (realMutexLock == nullptr)
        realMutexLock = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return realMutexLock (mutex);
}

 // Evaluated inside each operator, so it yields an address in the code that called new or delete,
 // which is what the ranges are matched against.
 #define VK_CALLER ((std::uintptr_t) __builtin_return_address (0))

// Counting happens before allocating, so a request that then fails is still counted.
void* operator new (std::size_t size) { noteAllocation (VK_CALLER, size); return allocate (size); }
void* operator new[] (std::size_t size) { noteAllocation (VK_CALLER, size); return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (VK_CALLER, size);
    // The nothrow forms reuse the throwing allocator and turn its bad_alloc into null.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (VK_CALLER, size);
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { noteAllocation (VK_CALLER, size); return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { noteAllocation (VK_CALLER, size); return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation (VK_CALLER, size);
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation (VK_CALLER, size);
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

// Every delete form releases with std::free, pairing with the malloc and aligned_alloc used above;
// the size and alignment arguments are not needed for that.
void operator delete (void* p) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete[] (void* p) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete (void* p, std::size_t) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { noteFree (p, VK_CALLER); std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { noteFree (p, VK_CALLER); std::free (p); }
#endif
