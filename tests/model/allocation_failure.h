// Makes one allocation of the loaded plug-in fail on demand. The test program replaces the
// global allocation functions; only allocations whose caller lies in the plug-in's image
// count, so the broker, the recording engine and the test framework allocate as usual.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modeltest {

// From now on, the n-th allocation made by the plug-in whose image holds `anyPluginCode`
// fails (n = 1: the next); bad_alloc for the throwing forms, null for the nothrow ones.
void FailPluginAllocation(const void* anyPluginCode, uint32_t n);
// From now on, the next allocation of at least `minimumSize` bytes fails, whoever makes it:
// for programs that link the plug-in's sources statically.
void FailLargeAllocation(std::size_t minimumSize);
// Disarms, and answers whether the armed failure happened.
bool StopFailingAllocations();

}  // namespace modeltest
