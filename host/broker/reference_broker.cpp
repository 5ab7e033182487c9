/*
 * Puts a lock around the broker's registry, objects and memory blocks, and keeps the process-wide
 * pointer to the current broker. Host-side members take the state's mutex, forward to the part
 * concerned and return values or copies. Procedures that carry no context reach the same state
 * through BrokerProcs::CurrentState and must take the same mutex themselves. The mutex is not
 * recursive, so code already holding it has to use the state directly instead of these members.
 */
#include "host/broker/reference_broker.h"

#include <atomic>

#include "host/broker/broker_state.h"

namespace tavhost {

namespace {

// Atomic because it is read without any broker's lock: the lock lives inside the broker this
// pointer leads to.
std::atomic<ReferenceBroker*> gCurrentBroker{nullptr};

}  // namespace

// The state comes back unlocked and is owned by the broker, so the pointer is good only while that
// broker lives.
BrokerState* BrokerProcs::CurrentState() {
    ReferenceBroker* broker = ReferenceBroker::Current();
    return broker == nullptr ? nullptr : broker->state_.get();
}

ReferenceBroker::ReferenceBroker() : state_(std::make_unique<State>()) {
    // The table is filled before the broker becomes current, so a lookup from another thread
    // cannot find it half built.
    RegisterBrokerProcedures(state_->registry);
    gCurrentBroker.store(this);
}

ReferenceBroker::~ReferenceBroker() {
    // The exchange clears the pointer only if it still names this broker. With A made before B,
    // destroying A leaves B current, while destroying B leaves none, not A. A local copy is needed
    // because a failed exchange writes the actual value into its first argument.
    ReferenceBroker* self = this;
    gCurrentBroker.compare_exchange_strong(self, nullptr);
}

ReferenceBroker* ReferenceBroker::Current() { return gCurrentBroker.load(); }

// The same function is returned whichever broker is asked; it is not bound to this object.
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
    // Plug-ins read the count without the lock, so it moves only after the entries are gone. It
    // moves even when nothing was removed; the return value alone tells the difference.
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
    // Null is let through without a count; a non-null handle that the objects refuse adds one
    // misuse.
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
    // The text is copied into a string while the lock is held, so the caller never keeps a pointer
    // that a release on another thread could invalidate. A handle without text gives an empty
    // string, the same as an empty message.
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
    // The caller gets a copy and can walk it, or call the procedures in it, without holding the
    // lock.
    return state_->purgeClients;
}

uint32_t ReferenceBroker::MisuseCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->misuses;
}

// ---- hooks ----

void ReferenceBroker::SetHooks(BrokerHooks* hooks) {
    // Since hooks run under this lock, the call waits for one in progress; once SetHooks(nullptr)
    // returns, the old hooks are no longer used.
    std::lock_guard lock(state_->mutex);
    state_->hooks = hooks;
}

// The lock is returned already held. While keeping it, a subclass must not call a member that
// locks, or the thread deadlocks on itself.
std::unique_lock<std::mutex> ReferenceBroker::Lock() const { return std::unique_lock(state_->mutex); }

}  // namespace tavhost
