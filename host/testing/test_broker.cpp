/*
 * Scripts failures and observes traffic by acting as the broker's own hook object. Public members
 * take the broker's lock and only store or read settings, counters and the event log. The hooks
 * consult that same state when the broker calls them during a lookup or procedure call, and take
 * no lock themselves because it is already held.
 */
#include "host/testing/test_broker.h"

namespace tavhost {

TestBroker::TestBroker() { SetHooks(this); }

// The base broker outlives this class's members during destruction, so the hooks are detached
// before those members go.
TestBroker::~TestBroker() { SetHooks(nullptr); }

// ---- misbehaviour on demand ----

void TestBroker::HideProcedure(const std::string& interfaceName, const std::string& method) {
    const auto lock = Lock();
    hidden_.insert({interfaceName, method});
}

void TestBroker::UnhideAll() {
    const auto lock = Lock();
    hidden_.clear();
}

void TestBroker::SetCoreErrorNull(int32_t number, bool isNull) {
    const auto lock = Lock();
    // The array has two entries, so any other number is ignored.
    if (number == 0 || number == 1) coreErrorNull_[number] = isNull;
}

void TestBroker::FailRegisterOnCall(uint32_t k) {
    const auto lock = Lock();
    // Replaces a countdown still pending.
    registerRefusalCountdown_ = k;
}

void TestBroker::FailNewStringAtom(bool fail) {
    const auto lock = Lock();
    failNewStringAtom_ = fail;
}

void TestBroker::FailGetMethodWith(const std::string& component, int32_t id) {
    const auto lock = Lock();
    getMethodFailure_ = {component, id};
}

void TestBroker::ClearGetMethodFailure() {
    const auto lock = Lock();
    getMethodFailure_.reset();
}

void TestBroker::ForbidCalls(bool forbid) {
    const auto lock = Lock();
    // Switching this off keeps the violations counted so far.
    forbidCalls_ = forbid;
}

uint32_t TestBroker::ForbiddenCallCount() const {
    const auto lock = Lock();
    return forbiddenCalls_;
}

// ---- log ----

std::vector<BrokerEvent> TestBroker::Log() const {
    const auto lock = Lock();
    return log_;
}

void TestBroker::ClearLog() {
    const auto lock = Lock();
    // Empties the events only; the registration and violation counters run on.
    log_.clear();
}

uint32_t TestBroker::RegisterCallCount() const {
    const auto lock = Lock();
    return registerCalls_;
}

// ---- hooks, called by the broker with its lock held ----

void TestBroker::OnLookup(std::string_view interfaceName, std::string_view method, std::string_view procType,
                          bool found) {
    // The views are copied into strings so that the log does not depend on the caller's buffers.
    log_.push_back({BrokerEvent::Kind::Lookup, std::string(interfaceName), std::string(method),
                    std::string(procType), found});
    if (forbidCalls_) ++forbiddenCalls_;
}

void TestBroker::OnCall(std::string_view interfaceName, std::string_view method) {
    log_.push_back({BrokerEvent::Kind::Call, std::string(interfaceName), std::string(method), {}, false});
    if (forbidCalls_) ++forbiddenCalls_;
    if (interfaceName == keb::kBrokerInterface && method == keb::kRegisterProcAddress) ++registerCalls_;
}

bool TestBroker::HidesLookup(std::string_view interfaceName, std::string_view method) {
    return hidden_.count(std::pair<std::string, std::string>(interfaceName, method)) != 0;
}

bool TestBroker::RefusesRegistration() {
    // With k = 3 the countdown goes 3, 2, 1, 0 and the third call refuses. The test for zero comes
    // first, so a spent or unarmed countdown stays at 0 instead of wrapping around.
    return registerRefusalCountdown_ > 0 && --registerRefusalCountdown_ == 0;
}

bool TestBroker::CoreErrorIsNull(int32_t number) { return (number == 0 || number == 1) && coreErrorNull_[number]; }

bool TestBroker::NewStringAtomFails() { return failNewStringAtom_; }

std::optional<std::pair<std::string, int32_t>> TestBroker::GetMethodFailure() { return getMethodFailure_; }

}  // namespace tavhost
