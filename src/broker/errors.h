// Holders of the broker's counted objects (string atoms, errors), the exceptions the glue
// raises (broker errors, out of memory, an engine that cannot be started) and the two
// process-wide core errors kept while the library is started.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

namespace tav {

// Holder of one counted reference to a broker string atom.
class CKEBStringAtom {
public:
    // A new atom for the text; throws bad_alloc when the broker cannot make one.
    explicit CKEBStringAtom(const char* text);
    // Wraps an atom; without adopt it takes a reference of its own. Null holds nothing.
    CKEBStringAtom(void* atom, bool adopt);
    CKEBStringAtom(const CKEBStringAtom& other);
    CKEBStringAtom& operator=(const CKEBStringAtom&) = delete;
    ~CKEBStringAtom();

    void* Atom() const { return atom_; }
    const char* Text() const { return text_; }

private:
    void* atom_;
    const char* text_;
};


// The out-of-memory exception, raised with the text "bad allocation".
class OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

[[noreturn]] inline void ThrowOutOfMemory() { throw OutOfMemory(); }

}  // namespace tav

// The exception raised when the colour engine cannot be started.
class DOZException : public std::exception {
public:
    // The text is neither copied nor owned: pass a literal.
    explicit DOZException(const char* message) : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

namespace KEB_T_NMT {

// Holder of one counted reference to a broker error, thrown as an exception.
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


// The two process-wide core-error holders, kept referenced while the library is started.
extern KEB_T_NMT::CKEBError gCoreError0;
extern KEB_T_NMT::CKEBError gCoreError1;

// Fetches core errors 0 and 1 into the holders; false without the Error interface or
// when core error 0 is null.
bool AcquireCoreErrors();
// Empties both holders, giving back what they held.
void ReleaseCoreErrors();
// Points the Error table's AddRef and Release at the no-op procedure.
void StubErrorRefProcs();

}  // namespace tav
