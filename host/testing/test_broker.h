// A reference broker for tests: it logs every lookup and procedure call a plug-in makes and
// misbehaves on demand (hidden procedures, null core errors, refused registrations, failing
// atoms and GetMethod, calls that must not happen at all). Everything else is the reference
// broker's own behaviour. All members are thread-safe; they share the broker's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/broker/reference_broker.h"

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

class TestBroker : public ReferenceBroker, private BrokerHooks {
public:
    TestBroker();
    ~TestBroker() override;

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
    void OnLookup(std::string_view interfaceName, std::string_view method, std::string_view procType,
                  bool found) override;
    void OnCall(std::string_view interfaceName, std::string_view method) override;
    bool HidesLookup(std::string_view interfaceName, std::string_view method) override;
    bool RefusesRegistration() override;
    bool CoreErrorIsNull(int32_t number) override;
    bool NewStringAtomFails() override;
    std::optional<std::pair<std::string, int32_t>> GetMethodFailure() override;

    // Under the broker's lock.
    std::vector<BrokerEvent> log_;
    std::set<std::pair<std::string, std::string>, std::less<>> hidden_;  // (interface, method)
    bool coreErrorNull_[2] = {false, false};
    uint32_t registerRefusalCountdown_ = 0;  // the call that brings it from 1 to 0 refuses
    std::optional<std::pair<std::string, int32_t>> getMethodFailure_;  // (component, ID)
    bool failNewStringAtom_ = false;
    bool forbidCalls_ = false;
    uint32_t forbiddenCalls_ = 0;
    uint32_t registerCalls_ = 0;
};

}  // namespace tavhost
