/*
 * Applies CIELAB's f to a float buffer with a vector pass chosen once, on the first call.
 */
#include "host/lcms/xyz_vector.h"

namespace tavhost {
namespace {

template <class FloatV>
inline __attribute__((always_inline)) void LabFPass(float* values, uint32_t count) {
    // The last vector is loaded and stored whole: a count of 9 in 4 lanes touches 12 floats.
    for (uint32_t i = 0; i < count; i += sizeof(FloatV) / sizeof(float)) {
        FloatV v;
        std::memcpy(&v, values + i, sizeof v);
        ApplyLabF(v);
        std::memcpy(values + i, &v, sizeof v);
    }
}

void LabFPass4(float* values, uint32_t count) { LabFPass<Float4>(values, count); }

using LabFPassFunction = void (*)(float*, uint32_t);

#if defined(__x86_64__) || defined(__i386__)
using Float8 = float __attribute__((vector_size(32)));

// Only this function is built for AVX2; the forced inlining lets the template's body use it.
__attribute__((target("avx2"))) void LabFPass8(float* values, uint32_t count) { LabFPass<Float8>(values, count); }

LabFPassFunction ChoosePass() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? LabFPass8 : LabFPass4;
}
#else
LabFPassFunction ChoosePass() { return LabFPass4; }
#endif

}  // namespace

void LabFInPlace(float* values, uint32_t count) {
    static const LabFPassFunction pass = ChoosePass();
    pass(values, count);
}

}  // namespace tavhost
