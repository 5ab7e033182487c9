// The reference host broker: a registry of procedures by (interface, method, procedure type)
// that any host program links to offer the broker to plug-ins. It serves the bootstrap
// procedures and the Container, Error, String, Memory and Cache interfaces with real
// reference-counted error objects and string atoms, and host instances with method sets.
// For tests it logs every lookup and call and can be told to misbehave.
//
// A plug-in's HostLookupProc carries no context, so one broker is current per process: the
// one constructed last and not yet destroyed. All members are thread-safe. The lookup and
// every broker procedure serve the current broker; with none current they answer null (or 0)
// and do nothing. A broker must not be destroyed while a plug-in is inside one of them.
//
// Objects. Error, atom and instance handles are numbers that are never handed out twice, so
// a freed or foreign handle is recognised: the procedures then do nothing harmful, answer
// null or 0, and count a misuse (MisuseCount). Null passed to the Error interface's AddRef
// and Release is accepted and ignored; null passed where a handle is required is a misuse.
// Each error owns a message atom and a component atom (one reference each) and frees them
// with itself. NewError(text, component, a, b, c) keeps a as the error's ID; b and c are not
// kept. Core error 0 is "unspecified broker failure" (component "KEB", ID 0), core error 1
// "out of memory" (component "DOZ", ID 1); the broker holds one reference on each for its
// whole life, and a Release that would take that reference is refused as a misuse.
//
// GetMethod(outProc, instance, methodAtom, procTypeAtom, optional) stores null in *outProc,
// then: with a failure injected (FailGetMethodWith) answers a new error of that component
// and ID; for a null outProc, an unknown instance or atom answers a new "KEB" error with ID
// kErrorBadArgument; finds the method by both names and stores it, answering null; a missing
// method answers null when optional is nonzero, else a new "KEB" error kErrorMissingMethod.
//
// Bootstrap. RegisterProcAddress answers 1 when it registered the procedure, 0 for a null
// or empty name, a null procedure or an injected refusal. UnregisterInterface answers 1 when
// the interface had procedures. Both count as calls of the broker interface "KEB".
// UnregisterInterface advances the UnregisterCount on every call with a name, even one
// that removed nothing: a spurious advance only makes clients refill their tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tav/host_broker.h"

namespace tavhost {

// Signatures of the broker procedures that libtav looks up but never calls, as this broker
// defines them. The Container, Error and Cache procedures not listed here and not in
// tav/host_broker.h are BrokerStubProc: they log their call and answer null.
extern "C" {
typedef void (*BrokerReportErrorProc)(void* error);
typedef int32_t (*BrokerIsMultiThreadedProc)(void);  // answers 1
typedef void* (*BrokerMemAllocProc)(uint32_t size);
typedef void* (*BrokerMemReallocProc)(void* block, uint32_t size);
typedef void (*BrokerMemFreeProc)(void* block);
typedef uint32_t (*BrokerMemGetBlockSizeProc)(void* block);  // the size asked for; 0 for an unknown block
typedef void* (*BrokerStubProc)(void* ignored);
typedef void (*BrokerPurgeProc)(void);
}

// One lookup through the HostLookupProc, or one call of a broker procedure.
struct BrokerEvent {
    enum class Kind { Lookup, Call };
    Kind kind;
    std::string interfaceName;  // for a call: the interface the procedure belongs to ("KEB" for bootstrap)
    std::string method;
    std::string procType;  // lookups only
    bool found = false;    // lookups: a procedure was returned
};

// One method of a host instance, for GetMethod.
struct InstanceMethod {
    std::string method;
    std::string procType;
    void* proc;
};

class ReferenceBroker {
public:
    // IDs of the core errors, and of the errors the broker makes itself (component "KEB").
    static constexpr int32_t kCoreErrorGeneral = 0;
    static constexpr int32_t kCoreErrorOutOfMemory = 1;
    static constexpr int32_t kErrorMissingMethod = 2;
    static constexpr int32_t kErrorBadArgument = 3;

    ReferenceBroker();
    ~ReferenceBroker();
    ReferenceBroker(const ReferenceBroker&) = delete;
    ReferenceBroker& operator=(const ReferenceBroker&) = delete;

    // The broker that the lookup procedure serves, or null.
    static ReferenceBroker* Current();
    // The lookup procedure to hand to a plug-in's TAVInitialize.
    HostLookupProc LookupProc() const;

    // ---- registry ----
    // Registers (or replaces) a procedure; false for a null procedure or empty names.
    bool Register(const std::string& interfaceName, const std::string& method, const std::string& procType,
                  void* proc);
    // Host-side lookup: not logged, not affected by hidden procedures.
    void* Find(const std::string& interfaceName, const std::string& method, const std::string& procType) const;
    template <class Proc>
    Proc FindAs(const std::string& interfaceName, const std::string& method, const std::string& procType) const {
        return reinterpret_cast<Proc>(Find(interfaceName, method, procType));
    }
    // Removes every procedure of an interface and advances the UnregisterCount; false if it had none.
    bool UnregisterInterface(const std::string& interfaceName);
    uint32_t UnregisterCount() const;
    // Interfaces with at least one procedure, sorted, and the (method, procType) pairs of one.
    std::vector<std::string> Interfaces() const;
    std::vector<std::pair<std::string, std::string>> Procedures(const std::string& interfaceName) const;

    // ---- errors, atoms, instances (host side) ----
    // A new error with one reference for the caller.
    void* NewError(const std::string& message, const std::string& component, int32_t id);
    void AddRefError(void* error);
    void ReleaseError(void* error);
    // References held on an error (0 once freed or unknown).
    uint32_t ErrorRefCount(void* error) const;
    // Error objects alive, the two core errors excluded.
    size_t LiveErrorCount() const;
    // String atoms alive that a client holds a reference on: an error's own message and
    // component atoms count only while someone holds a reference beyond the error's.
    size_t LiveAtomCount() const;
    // References held on a core error beyond the broker's own.
    uint32_t CoreErrorExtraRefs(int32_t number) const;
    std::string ErrorMessage(void* error) const;
    std::string ErrorComponent(void* error) const;
    int32_t ErrorID(void* error) const;
    // A host instance whose GetMethod finds these methods; lives as long as the broker.
    void* NewInstance(std::vector<InstanceMethod> methods);
    // References held on a string atom (0 once freed or unknown).
    uint32_t AtomRefCount(void* atom) const;
    // Memory blocks allocated through the Memory interface and not freed.
    size_t LiveBlockCount() const;
    // Purge procedures added through the Cache interface and not removed, in order.
    std::vector<BrokerPurgeProc> PurgeClients() const;
    // Procedure calls that passed a freed, foreign or (where one is required) null handle or
    // block, or tried to drop a core error's own reference.
    uint32_t MisuseCount() const;

    // ---- misbehaviour on demand ----
    // Lookups of this method of this interface (any procedure type) yield null.
    void HideProcedure(const std::string& interfaceName, const std::string& method);
    void UnhideAll();
    // GetCoreError(number) answers null.
    void SetCoreErrorNull(int32_t number, bool isNull);
    // The k-th RegisterProcAddress call from now (1 = the next) refuses; 0 turns it off.
    void FailRegisterOnCall(uint32_t k);
    // NewStringAtom answers null, as when out of memory.
    void FailNewStringAtom(bool fail);
    // GetMethod answers a new error with this component and ID instead of looking up.
    void FailGetMethodWith(const std::string& component, int32_t id);
    void ClearGetMethodFailure();
    // While forbidden, every lookup and every broker procedure call counts as a violation.
    void ForbidCalls(bool forbid);
    uint32_t ForbiddenCallCount() const;

    // ---- log ----
    // Every lookup and procedure call in the order they happened.
    std::vector<BrokerEvent> Log() const;
    void ClearLog();
    // RegisterProcAddress calls so far, accepted or refused.
    uint32_t RegisterCallCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    friend struct BrokerProcs;
};

}  // namespace tavhost
