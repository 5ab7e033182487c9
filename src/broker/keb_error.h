// Holder of one counted reference to a broker error, thrown as an exception.
#pragma once

#include <cstdint>
#include <exception>

#include "broker/string_atom.h"

namespace KEB_T_NMT {

class CKEBError : public std::exception {
public:
    CKEBError() noexcept : handle_(nullptr) {}
    // Core error `number` of the broker; the reference it hands over is adopted.
    static CKEBError FromCoreError(int32_t number);
    // A new broker error; the reference it hands over is adopted.
    static CKEBError FromNewError(const char* text, const char* component, int32_t a, int32_t b, int32_t c);
    // Takes over the given reference as it is.
    static CKEBError Adopt(void* handle) noexcept;

    CKEBError(const CKEBError& other);
    CKEBError& operator=(const CKEBError& other);  // copy and swap
    ~CKEBError() override;

    // The broker's message, or "Invalid CKEBError" for a null handle.
    const char* what() const noexcept override;
    // The reporting component's name; "" for a null handle (may throw bad_alloc then).
    tav::CKEBStringAtom Component() const;
    int32_t ID() const;
    bool IsComponentError(const char* name, int32_t id) const;
    void* Handle() const { return handle_; }

private:
    explicit CKEBError(void* adopted) noexcept : handle_(adopted) {}
    void* handle_;
};

}  // namespace KEB_T_NMT

namespace tav {

// Raises the exception matching a broker error result: bad_alloc for the broker's
// out-of-memory error ("DOZ", 1), a CKEBError holding the error otherwise.
[[noreturn]] void ThrowKEBError(void* error);

}  // namespace tav
