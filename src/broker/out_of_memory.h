// The out-of-memory exception, raised with the text "bad allocation".
#pragma once

#include <new>

namespace tav {

class OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

[[noreturn]] inline void ThrowOutOfMemory() { throw OutOfMemory(); }

}  // namespace tav
