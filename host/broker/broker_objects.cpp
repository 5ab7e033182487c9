/*
 * Keeps atoms, errors and instances in three maps keyed by handle, with a reference count on the
 * first two. An error is built from two atoms marked as owned, so a release by atom handle cannot
 * take the reference the error holds. Releasing an error's last reference clears those marks and
 * drops the atoms through the ordinary atom release. The two core errors are made at construction
 * and keep one reference for good, which the counting methods leave out. An unknown handle is
 * answered with false, null or zero, and instances stay until the whole object goes.
 */
#include "host/broker/broker_objects.h"

#include <algorithm>
#include <utility>

namespace tavhost {

namespace {

// Handles start well away from null and step by a pointer's alignment so that they look like
// (and are as unique as) addresses, without being anything a client could dereference.
constexpr uintptr_t kFirstHandle = 0x7a0000;
constexpr uintptr_t kHandleStep = 16;

}  // namespace

BrokerObjects::BrokerObjects() {
    core_[0] = MakeError("unspecified broker failure", keb::kBrokerInterface, ReferenceBroker::kCoreErrorGeneral, true);
    core_[1] = MakeError("out of memory", "DOZ", ReferenceBroker::kCoreErrorOutOfMemory, true);
}

void* BrokerObjects::NextHandle() {
    // Zero means no handle has been given out yet. The constructor's first error takes 0x7a0000
    // and 0x7a0010 for its atoms and 0x7a0020 for itself.
    lastHandle_ = lastHandle_ == 0 ? kFirstHandle : lastHandle_ + kHandleStep;
    return reinterpret_cast<void*>(lastHandle_);
}

// ---- string atoms ----

void* BrokerObjects::NewAtom(std::string text) {
    void* handle = NextHandle();
    atoms_.emplace(handle, Atom{std::move(text)});
    return handle;
}

BrokerObjects::Atom* BrokerObjects::FindAtom(void* atom) {
    const auto it = atoms_.find(atom);
    return it == atoms_.end() ? nullptr : &it->second;
}

const BrokerObjects::Atom* BrokerObjects::FindAtom(void* atom) const {
    const auto it = atoms_.find(atom);
    return it == atoms_.end() ? nullptr : &it->second;
}

bool BrokerObjects::AddRefAtom(void* atom) {
    Atom* found = FindAtom(atom);
    if (found == nullptr) return false;
    ++found->refs;
    return true;
}

bool BrokerObjects::ReleaseAtom(void* atom) {
    Atom* found = FindAtom(atom);
    if (found == nullptr) return false;
    if (found->ownedByError && found->refs == 1) return false;  // the error's own reference is not the client's to drop
    // Erasing ends the life of what `found` points to, so nothing may read it after this line.
    if (--found->refs == 0) atoms_.erase(atom);
    return true;
}

const char* BrokerObjects::AtomText(void* atom) const {
    const Atom* found = FindAtom(atom);
    return found == nullptr ? nullptr : found->text.c_str();
}

uint32_t BrokerObjects::AtomRefCount(void* atom) const {
    const Atom* found = FindAtom(atom);
    return found == nullptr ? 0 : found->refs;
}

size_t BrokerObjects::ClientAtomCount() const {
    return size_t(std::count_if(atoms_.begin(), atoms_.end(), [](const auto& entry) {
        const Atom& atom = entry.second;
        // An owned atom with two references counts, because a client holds the second; with one
        // reference it does not.
        return atom.refs > (atom.ownedByError ? 1u : 0u);
    }));
}

// ---- errors ----

void* BrokerObjects::MakeError(const std::string& message, const std::string& component, int32_t id, bool core) {
    void* messageAtom = NewAtom(message);
    void* componentAtom = NewAtom(component);
    // The single reference each atom was born with becomes the error's own, so no count is raised
    // here.
    atoms_.at(messageAtom).ownedByError = true;
    atoms_.at(componentAtom).ownedByError = true;
    void* handle = NextHandle();
    errors_.emplace(handle, Error{messageAtom, componentAtom, id, 1, core});
    return handle;
}

void* BrokerObjects::NewError(const std::string& message, const std::string& component, int32_t id) {
    return MakeError(message, component, id, false);
}

void* BrokerObjects::CoreError(int32_t number) {
    if (number != 0 && number != 1) return nullptr;
    // The lookup cannot throw: a core error is never erased, since its release stops at one
    // reference.
    ++errors_.at(core_[number]).refs;
    return core_[number];
}

BrokerObjects::Error* BrokerObjects::FindError(void* error) {
    const auto it = errors_.find(error);
    return it == errors_.end() ? nullptr : &it->second;
}

const BrokerObjects::Error* BrokerObjects::FindError(void* error) const {
    const auto it = errors_.find(error);
    return it == errors_.end() ? nullptr : &it->second;
}

bool BrokerObjects::AddRefError(void* error) {
    Error* found = FindError(error);
    if (found == nullptr) return false;
    ++found->refs;
    return true;
}

bool BrokerObjects::ReleaseError(void* error) {
    Error* found = FindError(error);
    if (found == nullptr) return false;
    if (found->core && found->refs == 1) return false;  // the broker's own reference is not the client's to drop
    if (--found->refs > 0) return true;
    // The error's atoms lose the error's reference; one a client still holds lives on as a plain atom.
    for (void* atom : {found->message, found->component}) {
        // The mark has to go first. With it still set, ReleaseAtom would refuse to drop the last
        // reference and the atom would stay in the map.
        atoms_.at(atom).ownedByError = false;
        ReleaseAtom(atom);
    }
    // Erased only after the loop, which reads the atom handles out of this entry.
    errors_.erase(error);
    return true;
}

bool BrokerObjects::IsError(void* error) const { return FindError(error) != nullptr; }

uint32_t BrokerObjects::ErrorRefCount(void* error) const {
    const Error* found = FindError(error);
    return found == nullptr ? 0 : found->refs;
}

// Both core errors stay in the map for good, so the subtraction cannot wrap below zero.
size_t BrokerObjects::LiveErrorCount() const { return errors_.size() - 2; }

uint32_t BrokerObjects::CoreErrorExtraRefs(int32_t number) const {
    if (number != 0 && number != 1) return 0;
    return errors_.at(core_[number]).refs - 1;
}

void* BrokerObjects::ErrorMessageAtom(void* error) const {
    const Error* found = FindError(error);
    return found == nullptr ? nullptr : found->message;
}

void* BrokerObjects::ErrorComponentAtom(void* error) const {
    const Error* found = FindError(error);
    return found == nullptr ? nullptr : found->component;
}

// Zero can also be a real id, so a caller that must tell the two apart asks IsError first.
int32_t BrokerObjects::ErrorID(void* error) const {
    const Error* found = FindError(error);
    return found == nullptr ? 0 : found->id;
}

// ---- host instances ----

void* BrokerObjects::NewInstance(std::vector<InstanceMethod> methods) {
    void* handle = NextHandle();
    instances_.emplace(handle, std::move(methods));
    return handle;
}

const std::vector<InstanceMethod>* BrokerObjects::InstanceMethods(void* instance) const {
    const auto it = instances_.find(instance);
    return it == instances_.end() ? nullptr : &it->second;
}

}  // namespace tavhost
