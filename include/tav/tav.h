// libtav: overprint-simulation plug-in. A host dlopens libtav.so, calls TAVInitialize with its
// broker lookup, then finds the provided procedures (tav/provided.h) through its broker.
#pragma once

#include <cstdint>

#include "tav/codes.h"
#include "tav/host_broker.h"
#include "tav/provided.h"
#include "tav/records.h"

extern "C" {

// Answers the library version, 0x00010205; needs no start-up.
uint32_t TAVGetVersion(void);
// Binds the library to the host broker and registers the five provided interfaces; 1 or 0.
int32_t TAVInitialize(HostLookupProc lookup);
// Runs the shut-down hooks and gives back the core errors; the interfaces stay registered.
void TAVTerminate(void);

typedef uint32_t (*TAVGetVersionProc)(void);
typedef int32_t (*TAVInitializeProc)(HostLookupProc lookup);
typedef void (*TAVTerminateProc)(void);

}  // extern "C"
