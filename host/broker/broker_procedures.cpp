// The procedures the reference broker hands to plug-ins: the lookup, the bootstrap
// procedures and the Container, Error, String, Memory and Cache interfaces. They carry no
// context, so each one serves the current broker under its lock and logs itself first.
// They have C-compatible signatures (plain types, no exceptions leave them).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/broker/broker_state.h"

namespace tavhost {

namespace {

// Turns a procedure of any signature into the untyped pointer the registry stores. The type is
// lost here, so whoever looks the procedure up must cast it back to the right signature.
template <class Proc>
void* Address(Proc proc) {
    return reinterpret_cast<void*>(proc);
}

// One call of a broker procedure: finds the current broker, holds its lock and logs the call.
// False when no broker is current; the procedure then answers null or 0 and does nothing.
class CallScope {
public:
    // With no current broker the lock stays unowned and nothing is logged. Otherwise the lock is
    // held until the scope ends. The mutex is not recursive, so a procedure that has opened a
    // scope must not call another procedure of this file that opens one, or it would deadlock.
    CallScope(const char* interfaceName, const char* method) : state_(BrokerProcs::CurrentState()) {
        if (state_ == nullptr) return;
        lock_ = std::unique_lock(state_->mutex);
        state_->RecordCall(interfaceName, method);
    }
    CallScope(const char* interfaceName, const TAVMethodName& name) : CallScope(interfaceName, name.method) {}

    // Has to be tested before `->`, NoteMisuse or Misuse is used, since all three go through the
    // state pointer.
    explicit operator bool() const { return state_ != nullptr; }
    BrokerState* operator->() const { return state_; }

    // Notes a bad argument.
    void NoteMisuse() const { ++state_->misuses; }
    // Notes a bad argument; answers `result` for the caller to return.
    template <class Result>
    Result Misuse(Result result) const {
        NoteMisuse();
        return result;
    }

private:
    BrokerState* state_;
    std::unique_lock<std::mutex> lock_;
};

// ---- bootstrap (interface "KEB") ----

void ReportError(void* error) {
    // A null error is accepted silently; only a handle that is not a live error counts as misuse.
    // The reference stays with the caller, because nothing is released here.
    CallScope call(keb::kBrokerInterface, keb::kReportError);
    if (call && error != nullptr && !call->objects.IsError(error)) call.NoteMisuse();
}

int32_t RegisterProcAddress(const char* interfaceName, const char* methodName, const char* procTypeName,
                            void* proc) {
    CallScope call(keb::kBrokerInterface, keb::kRegisterProcAddress);
    if (!call) return 0;
    // The hook is asked before the arguments are looked at, so a refusal applies to bad ones too.
    // Neither a refusal nor a null name is counted as misuse here.
    if (call->hooks && call->hooks->RefusesRegistration()) return 0;
    if (interfaceName == nullptr || methodName == nullptr || procTypeName == nullptr) return 0;
    return call->registry.Register(interfaceName, methodName, procTypeName, proc) ? 1 : 0;
}

int32_t UnregisterInterface(const char* interfaceName) {
    CallScope call(keb::kBrokerInterface, keb::kUnregisterInterface);
    if (!call) return 0;
    if (interfaceName == nullptr) return call.Misuse(0);
    const size_t removed = call->registry.RemoveInterface(interfaceName);
    // The count moves even when no such interface was registered and the answer is 0. It moves
    // after the removal and under the same lock, so a lookup made through the broker later on sees
    // the new registry.
    call->AdvanceUnregisterCount();
    return removed > 0 ? 1 : 0;
}

const volatile uint32_t* GetUnregisterCountAddr() {
    // With no broker there is no count to watch; a constant one keeps the reader safe.
    static const volatile uint32_t noBrokerCount = 0;
    // The lock ends with this call, but the address is read later without it. It points into the
    // broker's state, so it is good only for as long as that state exists.
    CallScope call(keb::kBrokerInterface, keb::kGetUnregisterCountAddr);
    return call ? &call->unregisterCount : &noBrokerCount;
}

int32_t IsMultiThreaded() {
    CallScope call(keb::kBrokerInterface, keb::kIsMultiThreaded);
    return call ? 1 : 0;
}

// ---- KEBContainerInterface ----

int32_t GetOffsetToPrimaryInstance() {
    // The scope is here for the log entry alone; the offset is 0 with or without a broker.
    CallScope call(keb::kContainerInterface, keb::kContainerMethods[keb::kContainerGetOffsetToPrimaryInstance]);
    return 0;
}

// Counts the misuse and also gives the caller a new error to release. The caller must already hold
// a valid scope, as the error goes into the shared object maps.
void* BadArgument(const CallScope& call, const std::string& message) {
    return call.Misuse(call->objects.NewError(message, keb::kBrokerInterface, ReferenceBroker::kErrorBadArgument));
}

// Answers null for success and otherwise an error whose reference belongs to the caller. The
// checks run in a fixed order: requested failure, place for the result, the two atoms, the
// instance, and last the method itself.
void* GetMethod(void** outProc, void* instance, void* methodNameAtom, void* procTypeNameAtom, int32_t optional) {
    CallScope call(keb::kContainerInterface, keb::kContainerMethods[keb::kContainerGetMethod]);
    // Cleared before any check, so that each way out except a match leaves null in the caller's
    // variable.
    if (outProc != nullptr) *outProc = nullptr;
    if (!call) return nullptr;
    BrokerObjects& objects = call->objects;
    // A failure asked for by the hooks wins over bad arguments and is not counted as misuse. The
    // pair holds the error's component and then its id.
    if (const auto failure = call->hooks ? call->hooks->GetMethodFailure() : std::nullopt)
        return objects.NewError("GetMethod failed on request", failure->first, failure->second);
    if (outProc == nullptr) return BadArgument(call, "GetMethod was given no place for the procedure");
    // Both texts point into the atoms' own strings. They stay valid to the end of the procedure
    // because the lock is held and nothing here releases an atom.
    const char* method = objects.AtomText(methodNameAtom);
    const char* procType = objects.AtomText(procTypeNameAtom);
    if (method == nullptr || procType == nullptr) return BadArgument(call, "GetMethod was given an unknown string atom");
    const std::vector<InstanceMethod>* methods = objects.InstanceMethods(instance);
    if (methods == nullptr) return BadArgument(call, "GetMethod was given an unknown instance");

    // Name and type must both match, by text: the right method name with another procedure type is
    // treated as missing.
    const auto found = std::find_if(methods->begin(), methods->end(), [&](const InstanceMethod& candidate) {
        return candidate.method == method && candidate.procType == procType;
    });
    if (found != methods->end()) {
        *outProc = found->proc;
        return nullptr;
    }
    // A missing optional method is no error, so a null answer alone does not prove success; the
    // caller must also look at the procedure it received.
    if (optional != 0) return nullptr;
    return objects.NewError(std::string("the instance has no method ") + method + " of type " + procType,
                            keb::kBrokerInterface, ReferenceBroker::kErrorMissingMethod);
}

// ---- KEBErrorInterface ----

void* NewError(const char* text, const char* component, int32_t a, int32_t, int32_t) {
    // The first number becomes the error's id and the other two are ignored. Null texts become
    // empty strings, so the error still has both of its atoms.
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorNewError]);
    if (!call) return nullptr;
    return call->objects.NewError(text == nullptr ? "" : text, component == nullptr ? "" : component, a);
}

void* GetCoreError(int32_t number) {
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetCoreError]);
    if (!call) return nullptr;
    // A null answer comes from the hook or from a number other than 0 and 1, and is not counted as
    // misuse. Any other answer carries a reference the caller has to release.
    if (call->hooks && call->hooks->CoreErrorIsNull(number)) return nullptr;
    return call->objects.CoreError(number);
}

void ErrorAddRef(void* error) {
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorAddRef]);
    if (call && error != nullptr && !call->objects.AddRefError(error)) call.NoteMisuse();
}

void ErrorRelease(void* error) {
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorRelease]);
    // Misuse here is either an unknown handle or one release too many on a core error, whose last
    // reference belongs to the broker. Null is ignored.
    if (call && error != nullptr && !call->objects.ReleaseError(error)) call.NoteMisuse();
}

void* GetErrorMessage(void* error) {
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetErrorMessage]);
    if (!call) return nullptr;
    // The atom is handed out without a new reference. A caller that wants it to outlive the error
    // must add its own. A null error is unknown too, so unlike in ErrorRelease it counts as
    // misuse.
    void* atom = call->objects.ErrorMessageAtom(error);
    return atom != nullptr ? atom : call.Misuse(atom);
}

void* GetComponent(void* error) {
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetComponent]);
    if (!call) return nullptr;
    // The same borrowing rule holds as for the message atom.
    void* atom = call->objects.ErrorComponentAtom(error);
    return atom != nullptr ? atom : call.Misuse(atom);
}

int32_t GetID(void* error) {
    CallScope call(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetID]);
    if (!call) return 0;
    // The handle is checked first because ErrorID answers 0 for an unknown one as well, which
    // would hide the misuse behind a possible id.
    return call->objects.IsError(error) ? call->objects.ErrorID(error) : call.Misuse(0);
}

// ---- KEBStringInterface ----

void* NewStringAtom(const char* text) {
    CallScope call(keb::kStringInterface, keb::kStringMethods[keb::kStringNewStringAtom]);
    if (!call || text == nullptr || (call->hooks && call->hooks->NewStringAtomFails())) return nullptr;
    // Equal texts are not shared: two calls with the same text give two handles. Atoms therefore
    // have to be compared by their text, as GetMethod does.
    return call->objects.NewAtom(text);
}

void DeleteStringAtom(void* atom) {
    CallScope call(keb::kStringInterface, keb::kStringMethods[keb::kStringDeleteStringAtom]);
    // Drops one reference, which frees the atom only if it was the last. A null atom is no known
    // handle and counts as misuse.
    if (call && !call->objects.ReleaseAtom(atom)) call.NoteMisuse();
}

const char* GetCString(void* atom) {
    CallScope call(keb::kStringInterface, keb::kStringMethods[keb::kStringGetCString]);
    if (!call) return nullptr;
    // The pointer leads into the atom's own string and is used after the lock is gone, so the
    // caller must keep a reference to the atom for as long as it reads the text.
    const char* text = call->objects.AtomText(atom);
    return text != nullptr ? text : call.Misuse(text);
}

void StringAddRef(void* atom) {
    CallScope call(keb::kStringInterface, keb::kStringMethods[keb::kStringAddRef]);
    if (call && !call->objects.AddRefAtom(atom)) call.NoteMisuse();
}

// ---- KEBMemoryInterface ----

void* MemAlloc(uint32_t size) {
    CallScope call(keb::kMemoryInterface, keb::kMemoryMethods[0]);
    return call ? call->memory.Alloc(size) : nullptr;
}

void* MemRealloc(void* block, uint32_t size) {
    CallScope call(keb::kMemoryInterface, keb::kMemoryMethods[1]);
    if (!call) return nullptr;
    // Tells an unknown block apart from a resize that merely gave null: only the first is counted
    // as misuse, and the result is passed on in both cases.
    bool known = true;
    void* resized = call->memory.Realloc(block, size, &known);
    return known ? resized : call.Misuse(resized);
}

void MemFree(void* block) {
    CallScope call(keb::kMemoryInterface, keb::kMemoryMethods[keb::kMemoryFree]);
    // Freeing null does nothing, as with the C library's free.
    if (call && block != nullptr && !call->memory.Free(block)) call.NoteMisuse();
}

uint32_t MemGetBlockSize(void* block) {
    CallScope call(keb::kMemoryInterface, keb::kMemoryMethods[3]);
    if (!call) return 0;
    const auto size = call->memory.Size(block);
    // The test is whether a size was found, not whether it is above zero, so a known block of size
    // 0 answers 0 without counting as misuse.
    return size ? uint32_t(*size) : call.Misuse(0u);
}

// ---- KEBCacheInterface ----

void AddClientPurge(BrokerPurgeProc purge, int32_t) {
    CallScope call(keb::kCacheInterface, keb::kCacheMethods[keb::kCacheAddClientPurge]);
    if (!call) return;
    if (purge == nullptr) return call.NoteMisuse();
    // Duplicates are kept: a procedure added twice is in the list twice and takes two removals to
    // be gone. The second parameter is ignored.
    call->purgeClients.push_back(purge);
}

void RemoveClientPurge(BrokerPurgeProc purge, int32_t) {
    CallScope call(keb::kCacheInterface, keb::kCacheMethods[keb::kCacheRemoveClientPurge]);
    if (!call) return;
    auto& clients = call->purgeClients;
    // Finds the first match only. Null is never stored, so an attempt to remove it ends as misuse
    // like any other unknown procedure.
    const auto found = std::find(clients.begin(), clients.end(), purge);
    if (found == clients.end()) return call.NoteMisuse();
    clients.erase(found);
}

// ---- the procedures libtav looks up but never calls ----

struct StubbedInterface {
    const char* name;
    const TAVMethodName* methods;
};
// The order must match StubbedIndex, whose values are used as indexes into this table; a mismatch
// would log stubs under the wrong interface.
constexpr StubbedInterface kStubbed[] = {
    {keb::kContainerInterface, keb::kContainerMethods},
    {keb::kErrorInterface, keb::kErrorMethods},
    {keb::kCacheInterface, keb::kCacheMethods},
};
enum StubbedIndex : unsigned { kStubContainer, kStubError, kStubCache };

// One distinct procedure per slot, so that each logs its own name.
template <unsigned Interface, unsigned Slot>
void* Uncalled(void*) {
    // Interface and slot are template arguments because the procedure gets no context at run time
    // from which it could learn its own name.
    CallScope call(kStubbed[Interface].name, kStubbed[Interface].methods[Slot]);
    return nullptr;
}

// Expands the slot numbers into a list of addresses: slots 0, 1 and 2 give Uncalled for 0, 1 and
// 2, in that order.
template <unsigned Interface, unsigned... Slots>
std::vector<void*> StubsFor(std::integer_sequence<unsigned, Slots...>) {
    return {Address(&Uncalled<Interface, Slots>)...};
}

// Takes the name table only for its length, so the result has exactly one stub for each name and
// grows with the table.
template <unsigned Interface, size_t N>
std::vector<void*> Stubs(const TAVMethodName (&)[N]) {
    return StubsFor<Interface>(std::make_integer_sequence<unsigned, unsigned(N)>());
}

// Pairs names and procedures by position. A list shorter than the table throws from `at` instead
// of reading past its end, but a list in the wrong order would go unnoticed.
template <size_t N>
void RegisterInterface(ProcedureRegistry& registry, const char* interfaceName, const TAVMethodName (&names)[N],
                       const std::vector<void*>& procs) {
    for (size_t slot = 0; slot < N; ++slot) {
        registry.Register(interfaceName, names[slot].method, names[slot].procType, procs.at(slot));
    }
}

}  // namespace

void* BrokerLookup(const char* interfaceName, const char* methodName, const char* procTypeName) {
    BrokerState* state = BrokerProcs::CurrentState();
    if (state == nullptr) return nullptr;
    // Locks by hand instead of through CallScope, because a lookup is recorded as a lookup and not
    // as a procedure call.
    std::lock_guard lock(state->mutex);
    const bool named = interfaceName != nullptr && methodName != nullptr && procTypeName != nullptr;
    // A hidden procedure looks to the plug-in just like one that was never registered: both give
    // null.
    void* proc = named && !state->IsHidden(interfaceName, methodName)
                     ? state->registry.Find(interfaceName, methodName, procTypeName)
                     : nullptr;
    // Failed lookups are recorded too, with an empty string in place of a null name.
    state->RecordLookup(interfaceName ? interfaceName : "", methodName ? methodName : "",
                        procTypeName ? procTypeName : "", proc != nullptr);
    return proc;
}

// Fills the registry it is given without taking a lock or needing a current broker; the procedures
// themselves find the broker when they are called.
void RegisterBrokerProcedures(ProcedureRegistry& registry) {
    const std::pair<const char*, void*> bootstrap[] = {
        {keb::kReportError, Address(&ReportError)},
        {keb::kRegisterProcAddress, Address(&RegisterProcAddress)},
        {keb::kUnregisterInterface, Address(&UnregisterInterface)},
        {keb::kGetUnregisterCountAddr, Address(&GetUnregisterCountAddr)},
        {keb::kIsMultiThreaded, Address(&IsMultiThreaded)},
    };
    // A bootstrap procedure has no type name of its own, so its name is registered as its type as
    // well.
    for (const auto& [name, proc] : bootstrap) registry.Register(keb::kBrokerInterface, name, name, proc);

    // Each slot starts as a stub and the implemented ones are then replaced by index, so no slot
    // is left empty. The Error and Cache interfaces below are built the same way.
    std::vector<void*> container = Stubs<kStubContainer>(keb::kContainerMethods);
    container[keb::kContainerGetMethod] = Address(&GetMethod);
    container[keb::kContainerGetOffsetToPrimaryInstance] = Address(&GetOffsetToPrimaryInstance);
    RegisterInterface(registry, keb::kContainerInterface, keb::kContainerMethods, container);

    std::vector<void*> error = Stubs<kStubError>(keb::kErrorMethods);
    error[keb::kErrorNewError] = Address(&NewError);
    error[keb::kErrorGetCoreError] = Address(&GetCoreError);
    error[keb::kErrorAddRef] = Address(&ErrorAddRef);
    error[keb::kErrorRelease] = Address(&ErrorRelease);
    error[keb::kErrorGetErrorMessage] = Address(&GetErrorMessage);
    error[keb::kErrorGetComponent] = Address(&GetComponent);
    error[keb::kErrorGetID] = Address(&GetID);
    RegisterInterface(registry, keb::kErrorInterface, keb::kErrorMethods, error);

    // All slots are implemented here, so there are no stubs to start from. The procedures must
    // stand in the order of the name table, as they are paired by position.
    RegisterInterface(registry, keb::kStringInterface, keb::kStringMethods,
                      {Address(&NewStringAtom), Address(&DeleteStringAtom), Address(&GetCString),
                       Address(&StringAddRef)});
    // The order also has to agree with the numbers these procedures use to log themselves: 0 for
    // MemAlloc, 1 for MemRealloc and 3 for MemGetBlockSize.
    RegisterInterface(registry, keb::kMemoryInterface, keb::kMemoryMethods,
                      {Address(&MemAlloc), Address(&MemRealloc), Address(&MemFree), Address(&MemGetBlockSize)});

    std::vector<void*> cache = Stubs<kStubCache>(keb::kCacheMethods);
    // Replacing the stub matters: left in place, it would log the call and answer null without
    // adding the purge procedure to the list.
    cache[keb::kCacheAddClientPurge] = Address(&AddClientPurge);
    cache[keb::kCacheRemoveClientPurge] = Address(&RemoveClientPurge);
    RegisterInterface(registry, keb::kCacheInterface, keb::kCacheMethods, cache);
}

}  // namespace tavhost
