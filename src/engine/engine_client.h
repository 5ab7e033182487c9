// The colour engine client: the "TIZInterface2" table of 115 procedures, acquired whole on
// first need and cached for the rest of the library's life.
#pragma once

#include <cstdint>

#include "broker/interface_table.h"
#include "tav/colour_engine.h"

namespace tav {

// The engine's table; slots follow tiz::kMethods.
extern constinit FixedInterfaceTable<tiz::kMethodCount> gEngineTable;

// True once the engine table is ready; a single pointer test after the first success.
// Throws DOZException("couldn't init CTIZ") when the table cannot be had, or passes the
// CKEBError of a lookup through.
bool InitTIZ();

// An engine procedure for a direct call: runs InitTIZ, then reads the slot through the cached
// table, typed by the procedure that lives there (tiz::kReferenceProfile and so on).
template <class Proc>
Proc EngineProc(TAVProcedureSlot<Proc> slot);

uint32_t TIZReferenceProfile(uint32_t profile);
uint32_t TIZUnReferenceProfile(uint32_t profile);
uint32_t TIZReferenceTransform(uint32_t transform);
uint32_t TIZUnReferenceTransform(uint32_t transform);
uint32_t TIZMakeNullWhiteXYZ(uint32_t* outTransform);

// ---- implementation of the template ----
InterfaceTable* CachedEngineTable();

template <class Proc>
Proc EngineProc(TAVProcedureSlot<Proc> slot) {
    InitTIZ();
    return CachedEngineTable()->Get(slot);
}

}  // namespace tav
