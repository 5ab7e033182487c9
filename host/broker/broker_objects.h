// The broker's counted objects behind opaque handles: string atoms, error objects (each owning
// a message atom and a component atom) and host instances with their method sets.
//
// A handle is a number from one counter, never handed out twice, so a stale or foreign handle
// is recognised as unknown instead of aliasing a newer object. Not thread-safe by itself: the
// broker guards it with its lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/broker/reference_broker.h"

namespace tavhost {

class BrokerObjects {
public:
    // Makes the two core errors, each with the broker's own reference.
    BrokerObjects();

    // ---- string atoms ----
    // A new atom with one reference for the caller.
    void* NewAtom(std::string text);
    // Add or drop one reference (an atom is freed at zero); false for an unknown handle, or
    // for a release that would take the reference of the error that owns the atom.
    bool AddRefAtom(void* atom);
    bool ReleaseAtom(void* atom);
    // The atom's text, or null for an unknown handle.
    const char* AtomText(void* atom) const;
    uint32_t AtomRefCount(void* atom) const;
    // Atoms alive on which someone other than an error holds a reference.
    size_t ClientAtomCount() const;

    // ---- errors ----
    // A new error with one reference for the caller.
    void* NewError(const std::string& message, const std::string& component, int32_t id);
    // Core error 0 or 1 with one more reference for the caller; null for another number.
    void* CoreError(int32_t number);
    // Add or drop one reference; false for an unknown handle, or for a release that would take
    // a core error's own reference. An ordinary error is freed at zero.
    bool AddRefError(void* error);
    bool ReleaseError(void* error);
    bool IsError(void* error) const;
    uint32_t ErrorRefCount(void* error) const;
    size_t LiveErrorCount() const;  // core errors excluded
    uint32_t CoreErrorExtraRefs(int32_t number) const;
    // The atoms owned by the error (null for an unknown handle).
    void* ErrorMessageAtom(void* error) const;
    void* ErrorComponentAtom(void* error) const;
    int32_t ErrorID(void* error) const;

    // ---- host instances ----
    void* NewInstance(std::vector<InstanceMethod> methods);
    // The instance's method set, or null for an unknown handle.
    const std::vector<InstanceMethod>* InstanceMethods(void* instance) const;

private:
    struct Atom {
        std::string text;
        uint32_t refs = 1;
        bool ownedByError = false;  // one of the references is an error's
    };
    struct Error {
        void* message;
        void* component;
        int32_t id;
        uint32_t refs = 1;
        bool core = false;
    };

    void* NextHandle();
    void* MakeError(const std::string& message, const std::string& component, int32_t id, bool core);
    Atom* FindAtom(void* atom);
    const Atom* FindAtom(void* atom) const;
    Error* FindError(void* error);
    const Error* FindError(void* error) const;

    uintptr_t lastHandle_ = 0;
    std::map<void*, Atom> atoms_;
    std::map<void*, Error> errors_;
    std::map<void*, std::vector<InstanceMethod>> instances_;
    void* core_[2] = {nullptr, nullptr};
};

}  // namespace tavhost
