// libtav: overprint-simulation plug-in. A host dlopens libtav.so, calls TAVInitialize with its
// broker lookup, then finds the provided procedures (tav/provided.h) through its broker.
//
// What a host must know, beyond the types:
//
// Call order.
//   - TAVGetVersion may be called at any time, before or without TAVInitialize.
//   - TAVInitialize must have answered 1 before any provided procedure is called. It fetches
//     the broker's bootstrap procedures, acquires the broker's Container, Error, String and
//     Memory interfaces, takes references on core errors 0 and 1 and registers the five
//     provided interfaces in the order spot colour, profile, table, transform, utilities.
//     It answers 0 when any step fails and never lets an exception out. A second call while
//     the library is bound skips the binding and registers the interfaces again.
//   - TAVTerminate gives the core errors back and runs the shut-down hooks. The provided
//     interfaces stay registered and the colour engine's table stays cached, so objects made
//     before it keep working; TAVInitialize may be called again afterwards.
//   - The colour engine ("TIZInterface2") is not touched at start-up: the first procedure that
//     needs it acquires all 115 of its procedures by name and caches them for the rest of the
//     library's life.
//   - Objects belong to the host from their New... or Copy... procedure to their Delete...
//     procedure. Delete... accepts null. Objects are copied deeply wherever they are handed
//     in; nothing the host passes is kept by pointer.
//
// Threads. The library takes no locks.
//   - TAVInitialize, TAVTerminate and unloading the library must not overlap with each other
//     or with any other call.
//   - Calls on one object must not overlap; calls on different objects may run at once.
//   - TAVTransformInterface.Apply only reads its transform object, so several Apply calls on
//     one transform may run at once, as far as the colour engine allows it.
//   - The first IsValidProfile fills a process-wide table and the first procedure that needs
//     the engine caches the engine's table: make one such call on one thread before other
//     threads start calling (any profile check and any engine use will do).
//
// Exceptions. Provided procedures catch nothing, so a host calls them inside a C++ try block:
//   - std::bad_alloc when memory runs out inside a procedure that does not answer null for it
//     (the New.../Copy... procedures answer null instead);
//   - KEB_T_NMT::CKEBError (derived from std::exception, what() is the broker's message) when
//     the broker lacks a procedure the library looks up once it is ready;
//   - DOZException (derived from std::exception, what() "couldn't init CTIZ") when the colour
//     engine cannot be acquired on first use; the next use tries again.
// A host that cannot unwind C++ exceptions must make sure the broker and the engine are
// complete before it calls, so that none of the last two can happen.
//
// Results. The profile and transform procedures answer 0 or a four-character result code
// (tav/codes.h): "ipft" the operation does not apply to the profile's type, "engn" a colour
// engine call failed, "bidx" a spot index not below the spot count. Each procedure's comment
// in tav/provided.h lists the codes it may answer. Nothing else reports failure.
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
