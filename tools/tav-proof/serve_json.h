// A little JSON writer for the viewer's answers. Ink names come from files byte for byte,
// so a text that is not UTF-8 has its stray bytes read as Latin-1: the answer stays valid
// JSON and every byte stays visible.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tavproof {

// The text as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// A finite number with up to `digits` significant digits; JSON has no NaN, so null.
std::string JsonNumber(double value, int digits = 6);

}  // namespace tavproof
