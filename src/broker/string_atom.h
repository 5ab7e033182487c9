// Holder of one counted reference to a broker string atom.
#pragma once

namespace tav {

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

}  // namespace tav
