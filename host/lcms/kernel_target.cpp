/*
 * Detects once which kernel targets the processor can run and holds the process-wide choice among
 * them. The choice starts at the last target detected, so the order in Supported's constructor
 * sets the default.
 */
#include "host/lcms/kernel_target.h"

#include <array>
#include <atomic>

namespace tavhost {
namespace {

struct Supported {
    std::array<KernelTarget, 2> targets{};
    size_t count = 0;

    Supported() {
        targets[count++] = KernelTarget::Baseline;
#if defined(__x86_64__)
        // Fills in the processor data that __builtin_cpu_supports reads, which may not be ready if
        // this runs during static initialisation.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) targets[count++] = KernelTarget::Avx2;
#endif
    }
};

const Supported& SupportedTargets() {
    static const Supported supported;
    return supported;
}

std::atomic<uint32_t>& Chosen() {
    // With two targets the index is 1, Avx2; with one it is 0, Baseline.
    static std::atomic<uint32_t> chosen{uint32_t(SupportedTargets().targets[SupportedTargets().count - 1])};
    return chosen;
}

}  // namespace

std::span<const KernelTarget> SupportedKernelTargets() {
    return {SupportedTargets().targets.data(), SupportedTargets().count};
}

const char* KernelTargetName(KernelTarget target) {
    switch (target) {
        case KernelTarget::Baseline: return "baseline";
        case KernelTarget::Avx2: return "AVX2+FMA";
    }
    return "unknown";
}

KernelTarget ActiveKernelTarget() { return KernelTarget(Chosen().load(std::memory_order_relaxed)); }

// Relaxed order is enough, as the value stands alone and publishes no other data.
void SetKernelTargetForTest(KernelTarget target) { Chosen().store(uint32_t(target), std::memory_order_relaxed); }

}  // namespace tavhost
