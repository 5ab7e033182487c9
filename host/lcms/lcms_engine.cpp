/*
 * Keeps a list of the live engines and points the process-wide procedures at the core of the
 * newest one. Construction and destruction change the list and the current core under one mutex,
 * so the two agree; the query methods read the engine's own core instead.
 */
#include "host/lcms/lcms_engine.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/lcms/engine_core.h"
#include "host/lcms/engine_procedures.h"

namespace tavhost {

struct LcmsEngine::State {
    EngineCore core;
};

namespace {

// Live engines in order of construction; the last one serves the procedures.
std::mutex gEnginesMutex;
std::vector<LcmsEngine*> gEngines;

}  // namespace

LcmsEngine::LcmsEngine() : state_(std::make_unique<State>()) {
    std::lock_guard lock(gEnginesMutex);
    gEngines.push_back(this);
    SetCurrentEngineCore(&state_->core);
}

LcmsEngine::~LcmsEngine() {
    std::lock_guard lock(gEnginesMutex);
    // Engines may be destroyed in any order: with A then B alive, destroying A leaves B current,
    // and destroying B hands over to A. state_ is freed only after this body, when the current
    // core no longer points into it.
    gEngines.erase(std::find(gEngines.begin(), gEngines.end(), this));
    SetCurrentEngineCore(gEngines.empty() ? nullptr : &gEngines.back()->state_->core);
}

LcmsEngine* LcmsEngine::Current() {
    std::lock_guard lock(gEnginesMutex);
    return gEngines.empty() ? nullptr : gEngines.back();
}

void* LcmsEngine::Procedure(unsigned slot) const { return EngineProcedure(slot); }

EngineRefusal LcmsEngine::LastRefusal() { return engine_refusal::Last(); }
void LcmsEngine::ClearLastRefusal() { engine_refusal::Clear(); }

size_t LcmsEngine::LiveProfiles() const { return state_->core.Handles().LiveProfiles(); }
size_t LcmsEngine::LiveTransforms() const { return state_->core.Handles().LiveTransforms(); }
uint32_t LcmsEngine::RefCount(uint32_t handle) const { return state_->core.Handles().RefCount(handle); }
std::map<uint32_t, uint32_t> LcmsEngine::LiveHandles() const { return state_->core.Handles().LiveHandles(); }

}  // namespace tavhost
