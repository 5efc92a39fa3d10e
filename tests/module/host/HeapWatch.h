#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Counts every operator new and delete that a thread makes while a tally is armed on it. The
// host exports its operators (see extra.cmake), so a loaded plug-in module's calls, which the
// module imports from the C++ runtime, bind to them as well: what the module does on the audio
// thread is seen, not only what the host does. The module's pthread_mutex_lock calls are counted
// the same way.
namespace heapwatch
{
struct Tally
{
    // Calls from anywhere but the host executable's own code: the module, the C++ runtime and
    // the other libraries. The host's own calls (JUCE's hosting side) are kept apart.
    std::size_t allocations = 0, frees = 0, bytes = 0;
    std::size_t hostAllocations = 0, hostFrees = 0;
    // Allocations whose caller lies inside the watched module's code.
    std::size_t allocationsFromModule = 0;
    // pthread_mutex_lock calls from the module (JUCE's CriticalSection and std::mutex end there).
    std::size_t moduleMutexLocks = 0;

    // The first callers of operator new outside the host, for the report of a failing run.
    static constexpr std::size_t maxCallers = 8;
    std::array<std::uintptr_t, maxCallers> callers {};
    std::size_t callersKept = 0;
};

// Arms the tally on the calling thread for the scope's lifetime.
class ScopedTally
{
public:
    explicit ScopedTally (Tally& tally) noexcept;
    ~ScopedTally();

    ScopedTally (const ScopedTally&) = delete;
    ScopedTally& operator= (const ScopedTally&) = delete;

private:
    Tally* previous;
};

// Marks the loaded module whose code counts as "from the module" (the first loaded object whose
// path ends with fileName) and the host executable's code. Returns false when either is missing.
bool watchModule (const char* fileName);

// Where an address lies: "module+0x1234" (for addr2line on the module), a symbol, or the raw address.
std::string describeCaller (std::uintptr_t address);

// False in sanitizer builds, whose runtimes own operator new.
bool available() noexcept;
} // namespace heapwatch
