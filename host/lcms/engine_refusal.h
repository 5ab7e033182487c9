// Why the engine refused a call, kept per thread. A plug-in turns every engine failure into
// its own result code (the overprint build answers "engn" whatever the engine said), so the
// engine keeps the reason on its side, where the host that made the call can read it.
#pragma once

#include <cstdint>

namespace tavhost {

// The last refused call of the calling thread: the procedure's method name, its result code
// and a sentence saying why. method is null when nothing was refused since the last clear.
// The texts are the engine's own constants and live as long as the program.
struct EngineRefusal {
    const char* method = nullptr;
    int32_t code = 0;
    const char* reason = nullptr;
};

namespace engine_refusal {

// Called by an operation where it refuses: notes why, answers `code` for it to return.
int32_t Refuse(int32_t code, const char* reason);
// Called by the procedures around every operation: Begin forgets a reason left by an earlier
// call, End records the call as the thread's last refusal when its result is not 0.
void Begin();
int32_t End(const char* method, int32_t result);

EngineRefusal Last();
void Clear();

}  // namespace engine_refusal
}  // namespace tavhost
