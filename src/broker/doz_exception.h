// The exception raised when the colour engine cannot be started.
#pragma once

#include <exception>

class DOZException : public std::exception {
public:
    // The text is neither copied nor owned: pass a literal.
    explicit DOZException(const char* message) : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};
