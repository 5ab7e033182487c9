// The reference host broker: a registry of procedures by (interface, method, procedure type)
// that any host program links to offer the broker to plug-ins. It serves the bootstrap
// procedures and the Container, Error, String, Memory and Cache interfaces with real
// reference-counted error objects and string atoms, and host instances with method sets.
// A test double built on it (host/testing/test_broker.h) logs every lookup and call and can
// make it misbehave, through the BrokerHooks a broker offers its subclasses.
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
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// Where a subclass watches and steers the broker. The broker calls these with its lock held,
// so they must not call back into the broker; by default it is watched by nothing.
class BrokerHooks {
public:
    virtual ~BrokerHooks() = default;
    // One lookup through the HostLookupProc (found: a procedure was returned).
    virtual void OnLookup(std::string_view interfaceName, std::string_view method, std::string_view procType,
                          bool found) = 0;
    // One call of a broker procedure ("KEB" for the bootstrap procedures).
    virtual void OnCall(std::string_view interfaceName, std::string_view method) = 0;
    // True: the lookup of this method of this interface (any procedure type) yields null.
    virtual bool HidesLookup(std::string_view interfaceName, std::string_view method) = 0;
    // Asked once per RegisterProcAddress call; true refuses it.
    virtual bool RefusesRegistration() = 0;
    // True: GetCoreError(number) answers null.
    virtual bool CoreErrorIsNull(int32_t number) = 0;
    // True: NewStringAtom answers null, as when out of memory.
    virtual bool NewStringAtomFails() = 0;
    // A (component, ID): GetMethod answers a new error of it instead of looking up.
    virtual std::optional<std::pair<std::string, int32_t>> GetMethodFailure() = 0;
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
    // Host-side lookup: not seen by the hooks, not affected by hidden procedures.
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

protected:
    // Hands the broker's hooks to a subclass; null stops them. Only between calls.
    void SetHooks(BrokerHooks* hooks);
    // The broker's lock, for a subclass whose state its hooks share.
    std::unique_lock<std::mutex> Lock() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    friend struct BrokerProcs;
};

}  // namespace tavhost
