#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while armed. The global operator
// new/delete of every test binary are replaced (AllocationCounter.cpp), so anything that
// allocates on the audio path, including inside JUCE or the standard library, is seen.
namespace vktest
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t allocations() const;

private:
    std::size_t startCount;
    bool wasArmed;
};

// Arms counting for the calling thread; returns the previous state.
bool armAllocationCounting (bool shouldCount) noexcept;
std::size_t allocationCountOnThisThread() noexcept;

// False in sanitizer builds, whose runtimes own operator new; tests that count should skip then.
bool allocationCountingAvailable() noexcept;
} // namespace vktest
