// The colour engine client: the engine table is acquired whole the first time an operation
// needs the engine and cached for the rest of the library's life.
#include "engine/engine_client.h"

#include "broker/errors.h"

namespace tav {

constinit FixedInterfaceTable<tiz::kMethodCount> gEngineTable{tiz::kInterface, tiz::kMethods};

namespace {

// Null until the first successful InitTIZ; never cleared, so later calls cost one test and
// never look at the UnregisterCount again.
constinit InterfaceTable* gCachedEngineTable = nullptr;

}  // namespace

bool InitTIZ() {
    if (gCachedEngineTable != nullptr) return true;
    // A CKEBError from a lookup after readiness leaves through here untouched, with the
    // cached pointer still null so that the next use tries the whole acquisition again.
    gCachedEngineTable = gEngineTable.Acquire();
    if (gCachedEngineTable == nullptr) throw DOZException("couldn't init CTIZ");
    return true;
}

InterfaceTable* CachedEngineTable() { return gCachedEngineTable; }

uint32_t TIZReferenceProfile(uint32_t profile) {
    return uint32_t(EngineProc(tiz::kReferenceProfile)(profile));
}

uint32_t TIZUnReferenceProfile(uint32_t profile) {
    return uint32_t(EngineProc(tiz::kUnReferenceProfile)(profile));
}

uint32_t TIZReferenceTransform(uint32_t transform) {
    return uint32_t(EngineProc(tiz::kReferenceTransform)(transform));
}

uint32_t TIZUnReferenceTransform(uint32_t transform) {
    return uint32_t(EngineProc(tiz::kUnReferenceTransform)(transform));
}

uint32_t TIZMakeNullWhiteXYZ(uint32_t* outTransform) {
    return uint32_t(EngineProc(tiz::kMakeNullWhiteXYZ)(outTransform));
}

}  // namespace tav
