/*
 * Draws 32 bytes from the kernel, spells them as hex and compares such texts without stopping at
 * the first difference. Either the buffer is filled to the end or an exception leaves, so no token
 * is built from partly random bytes.
 */
#include "serve_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tool_error.h"

namespace tavproof {

namespace {

// getrandom() first; /dev/urandom where the kernel has no such call.
void FillRandom(uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::getrandom(bytes + done, count - done, 0);
        if (got > 0) {
            // The call may answer with fewer bytes than asked, so the loop asks for the rest.
            done += size_t(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done == count) return;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw RunError(std::string("/dev/urandom: cannot open: ") + std::strerror(errno));
    while (done < count) {
        const ssize_t got = ::read(fd, bytes + done, count - done);
        if (got > 0) {
            done += size_t(got);
        } else if (!(got < 0 && errno == EINTR)) {
            ::close(fd);
            // Reading 0 bytes also ends here; going on would loop forever.
            throw RunError("/dev/urandom: cannot read random bytes for the access token");
        }
    }
    ::close(fd);
}

}  // namespace

std::string NewAccessToken() {
    std::array<uint8_t, 32> bytes{};
    FillRandom(bytes.data(), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const uint8_t byte : bytes) {
        // High half first: 0x3a gives "3", then "a".
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

bool SameToken(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    // A bit once set stays set, so only equal texts end with 0.
    for (size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace tavproof
