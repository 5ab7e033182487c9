// The reference host broker: a registry of procedures by (interface, method, procedure type)
// that any host program links to offer the broker to plug-ins. It serves the bootstrap
// procedures and the Container, Error, String, Memory and Cache interfaces with real
// reference-counted error objects and string atoms, and host instances with method sets.
// For tests it logs every lookup and call and can be told to misbehave.
//
// A plug-in's HostLookupProc carries no context, so one broker is current per process: the
// one constructed last and not yet destroyed. All members are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tav/host_broker.h"

namespace tavhost {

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
    // String atoms alive.
    size_t LiveAtomCount() const;
    // References held on a core error beyond the broker's own.
    uint32_t CoreErrorExtraRefs(int32_t number) const;
    std::string ErrorMessage(void* error) const;
    std::string ErrorComponent(void* error) const;
    int32_t ErrorID(void* error) const;
    // A host instance whose GetMethod finds these methods; lives as long as the broker.
    void* NewInstance(std::vector<InstanceMethod> methods);

    // ---- misbehaviour on demand ----
    // Lookups of this method of this interface (any procedure type) yield null.
    void HideProcedure(const std::string& interfaceName, const std::string& method);
    void UnhideAll();
    // GetCoreError(number) answers null.
    void SetCoreErrorNull(int32_t number, bool isNull);
    // The k-th RegisterProcAddress call from now (1 = the next) refuses; 0 turns it off.
    void FailRegisterOnCall(uint32_t k);
    // GetMethod answers a new error with this component and ID instead of looking up.
    void FailGetMethodWith(const std::string& component, int32_t id);
    void ClearGetMethodFailure();
    // While forbidden, every lookup and every broker procedure call counts as a violation.
    void ForbidCalls(bool forbid);
    uint32_t ForbiddenCallCount() const;

    // ---- log ----
    std::vector<BrokerEvent> Log() const;
    void ClearLog();
    uint32_t RegisterCallCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    friend struct BrokerProcs;
};

}  // namespace tavhost
