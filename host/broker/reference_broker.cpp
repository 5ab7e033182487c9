#include "host/broker/reference_broker.h"

#include <atomic>

#include "host/broker/broker_state.h"

namespace tavhost {

namespace {

std::atomic<ReferenceBroker*> gCurrentBroker{nullptr};

}  // namespace

BrokerState* BrokerProcs::CurrentState() {
    ReferenceBroker* broker = ReferenceBroker::Current();
    return broker == nullptr ? nullptr : broker->state_.get();
}

ReferenceBroker::ReferenceBroker() : state_(std::make_unique<State>()) {
    RegisterBrokerProcedures(state_->registry);
    gCurrentBroker.store(this);
}

ReferenceBroker::~ReferenceBroker() {
    ReferenceBroker* self = this;
    gCurrentBroker.compare_exchange_strong(self, nullptr);
}

ReferenceBroker* ReferenceBroker::Current() { return gCurrentBroker.load(); }

HostLookupProc ReferenceBroker::LookupProc() const { return &BrokerLookup; }

// ---- registry ----

bool ReferenceBroker::Register(const std::string& interfaceName, const std::string& method,
                               const std::string& procType, void* proc) {
    std::lock_guard lock(state_->mutex);
    return state_->registry.Register(interfaceName, method, procType, proc);
}

void* ReferenceBroker::Find(const std::string& interfaceName, const std::string& method,
                            const std::string& procType) const {
    std::lock_guard lock(state_->mutex);
    return state_->registry.Find(interfaceName, method, procType);
}

bool ReferenceBroker::UnregisterInterface(const std::string& interfaceName) {
    std::lock_guard lock(state_->mutex);
    const size_t removed = state_->registry.RemoveInterface(interfaceName);
    state_->AdvanceUnregisterCount();
    return removed > 0;
}

uint32_t ReferenceBroker::UnregisterCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->UnregisterCount();
}

std::vector<std::string> ReferenceBroker::Interfaces() const {
    std::lock_guard lock(state_->mutex);
    return state_->registry.Interfaces();
}

std::vector<std::pair<std::string, std::string>> ReferenceBroker::Procedures(const std::string& interfaceName) const {
    std::lock_guard lock(state_->mutex);
    return state_->registry.Procedures(interfaceName);
}

// ---- errors, atoms, instances ----

void* ReferenceBroker::NewError(const std::string& message, const std::string& component, int32_t id) {
    std::lock_guard lock(state_->mutex);
    return state_->objects.NewError(message, component, id);
}

void ReferenceBroker::AddRefError(void* error) {
    std::lock_guard lock(state_->mutex);
    if (error != nullptr && !state_->objects.AddRefError(error)) ++state_->misuses;
}

void ReferenceBroker::ReleaseError(void* error) {
    std::lock_guard lock(state_->mutex);
    if (error != nullptr && !state_->objects.ReleaseError(error)) ++state_->misuses;
}

uint32_t ReferenceBroker::ErrorRefCount(void* error) const {
    std::lock_guard lock(state_->mutex);
    return state_->objects.ErrorRefCount(error);
}

size_t ReferenceBroker::LiveErrorCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->objects.LiveErrorCount();
}

size_t ReferenceBroker::LiveAtomCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->objects.ClientAtomCount();
}

uint32_t ReferenceBroker::CoreErrorExtraRefs(int32_t number) const {
    std::lock_guard lock(state_->mutex);
    return state_->objects.CoreErrorExtraRefs(number);
}

std::string ReferenceBroker::ErrorMessage(void* error) const {
    std::lock_guard lock(state_->mutex);
    const char* text = state_->objects.AtomText(state_->objects.ErrorMessageAtom(error));
    return text == nullptr ? std::string() : std::string(text);
}

std::string ReferenceBroker::ErrorComponent(void* error) const {
    std::lock_guard lock(state_->mutex);
    const char* text = state_->objects.AtomText(state_->objects.ErrorComponentAtom(error));
    return text == nullptr ? std::string() : std::string(text);
}

int32_t ReferenceBroker::ErrorID(void* error) const {
    std::lock_guard lock(state_->mutex);
    return state_->objects.ErrorID(error);
}

void* ReferenceBroker::NewInstance(std::vector<InstanceMethod> methods) {
    std::lock_guard lock(state_->mutex);
    return state_->objects.NewInstance(std::move(methods));
}

uint32_t ReferenceBroker::AtomRefCount(void* atom) const {
    std::lock_guard lock(state_->mutex);
    return state_->objects.AtomRefCount(atom);
}

size_t ReferenceBroker::LiveBlockCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->memory.LiveCount();
}

std::vector<BrokerPurgeProc> ReferenceBroker::PurgeClients() const {
    std::lock_guard lock(state_->mutex);
    return state_->purgeClients;
}

uint32_t ReferenceBroker::MisuseCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->misuses;
}

// ---- misbehaviour on demand ----

void ReferenceBroker::HideProcedure(const std::string& interfaceName, const std::string& method) {
    std::lock_guard lock(state_->mutex);
    state_->hidden.insert({interfaceName, method});
}

void ReferenceBroker::UnhideAll() {
    std::lock_guard lock(state_->mutex);
    state_->hidden.clear();
}

void ReferenceBroker::SetCoreErrorNull(int32_t number, bool isNull) {
    std::lock_guard lock(state_->mutex);
    if (number == 0 || number == 1) state_->coreErrorNull[number] = isNull;
}

void ReferenceBroker::FailRegisterOnCall(uint32_t k) {
    std::lock_guard lock(state_->mutex);
    state_->registerRefusalCountdown = k;
}

void ReferenceBroker::FailNewStringAtom(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->failNewStringAtom = fail;
}

void ReferenceBroker::FailGetMethodWith(const std::string& component, int32_t id) {
    std::lock_guard lock(state_->mutex);
    state_->getMethodFailure = {component, id};
}

void ReferenceBroker::ClearGetMethodFailure() {
    std::lock_guard lock(state_->mutex);
    state_->getMethodFailure.reset();
}

void ReferenceBroker::ForbidCalls(bool forbid) {
    std::lock_guard lock(state_->mutex);
    state_->forbidCalls = forbid;
}

uint32_t ReferenceBroker::ForbiddenCallCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->forbiddenCalls;
}

// ---- log ----

std::vector<BrokerEvent> ReferenceBroker::Log() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

void ReferenceBroker::ClearLog() {
    std::lock_guard lock(state_->mutex);
    state_->log.clear();
}

uint32_t ReferenceBroker::RegisterCallCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->registerCalls;
}

}  // namespace tavhost
