// The instruction sets the kernel is compiled for, one copy of the same source each (the
// compiler's vector extensions, so each copy uses the widest registers its target has), and
// which of them runs. The best one the processor supports is chosen once; tests run every
// compiled target in turn, so a machine with another instruction set runs tested code.
// Targets may round differently (fused multiply-adds), so bytes are the same across bands
// and threads on one target, not across targets.
#pragma once

#include <cstdint>
#include <span>

namespace tavhost {

enum class KernelTarget : uint32_t {
    Baseline,  // the architecture's base instruction set (SSE2 on x86-64, NEON on AArch64)
    Avx2,      // x86-64 with AVX2 and FMA
};

// The targets compiled into this build that this processor can run, baseline first.
std::span<const KernelTarget> SupportedKernelTargets();
const char* KernelTargetName(KernelTarget target);

// The target Apply uses: the last supported one, unless a test chose another.
KernelTarget ActiveKernelTarget();
// For tests: runs the kernel on `target` (which must be supported) from now on, in every thread.
void SetKernelTargetForTest(KernelTarget target);

}  // namespace tavhost
