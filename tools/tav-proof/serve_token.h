// The viewer's access token: random, long enough that it cannot be guessed, compared in
// constant time so that the time an answer takes says nothing about how much was right.
#pragma once

#include <string>
#include <string_view>

namespace tavproof {

// 32 random bytes (256 bits) from the kernel, as 64 lower-case hex digits; throws a RunError
// when the kernel gives no randomness.
std::string NewAccessToken();

// True when both are equal; the time taken depends only on the lengths.
bool SameToken(std::string_view given, std::string_view expected);

}  // namespace tavproof
