// Replacement global allocation functions with an injectable failure for the plug-in.
#include "allocation_failure.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace modeltest {

namespace {

const void* gPluginBase = nullptr;  // image whose allocations count; null when disarmed
uint32_t gRemaining = 0;            // allocations to go, the failing one included
std::size_t gMinimumSize = 0;       // when nonzero: fail the next allocation this large, from anywhere
bool gFailed = false;

const void* ImageOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// True when this allocation, made from `caller`, is the one to fail.
bool ShouldFail(const void* caller, std::size_t size) {
    if (gMinimumSize != 0 && size >= gMinimumSize) {
        gMinimumSize = 0;
        gFailed = true;
        return true;
    }
    if (gPluginBase == nullptr || ImageOf(caller) != gPluginBase) return false;
    if (--gRemaining != 0) return false;
    gPluginBase = nullptr;
    gFailed = true;
    return true;
}

void* Allocate(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

}  // namespace

void FailPluginAllocation(const void* anyPluginCode, uint32_t n) {
    gFailed = false;
    gRemaining = n;
    gPluginBase = ImageOf(anyPluginCode);
}

void FailLargeAllocation(std::size_t minimumSize) {
    gFailed = false;
    gMinimumSize = minimumSize;
}

bool StopFailingAllocations() {
    gPluginBase = nullptr;
    gMinimumSize = 0;
    return gFailed;
}

}  // namespace modeltest

using modeltest::Allocate;
using modeltest::ShouldFail;

void* operator new(std::size_t size) {
    if (ShouldFail(__builtin_return_address(0), size)) throw std::bad_alloc();
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (ShouldFail(__builtin_return_address(0), size)) throw std::bad_alloc();
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return ShouldFail(__builtin_return_address(0), size) ? nullptr : Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ShouldFail(__builtin_return_address(0), size) ? nullptr : Allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
