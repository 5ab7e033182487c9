// Files the tests share: the CMYK press profile every preview starts from (the tool's own
// default, from Debian's libgs-common), and reading a whole file.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tavtest {

constexpr const char* kPressProfilePath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The file's bytes; empty when it cannot be read, which the caller's checks then show.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tavtest
