// Character devices of the tests' own, made in a test directory: a null device (writes
// vanish) and a full one (writes fail with ENOSPC). The machine's own device directory is
// never touched. Making a node needs root; a directory on a file system mounted without
// devices gets a private mount namespace with a throw-away tmpfs over it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tavprooftest {

// The device numbers Linux gives its null and full devices.
constexpr unsigned kNullMajor = 1, kNullMinor = 3;
constexpr unsigned kFullMajor = 1, kFullMinor = 7;

// Makes a character device at `path`; answers an empty text or why it cannot (for a skip).
inline std::string MakeCharDevice(const std::string& path, unsigned major, unsigned minor) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0)
        return std::string("cannot make device nodes here (") + std::strerror(errno) + "; needs root)";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return "";
    }
    const int error = errno;
    ::unlink(path.c_str());
    return std::string("the device node cannot be opened (") + std::strerror(error) + ")";
}

// Makes `directory` a place where device nodes work: as it is, or with a tmpfs mounted over it
// in a mount namespace private to this test process. Answers an empty text or why not.
inline std::string AllowDevicesIn(const std::string& directory) {
    const std::string probe = directory + "/.probe";
    if (MakeCharDevice(probe, kNullMajor, kNullMinor).empty()) {
        ::unlink(probe.c_str());
        return "";
    }
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("device nodes do not work here and no private mount namespace can be made (") +
               std::strerror(errno) + ")";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
        return std::string("cannot mount a tmpfs in a private mount namespace (") + std::strerror(errno) + ")";
    const std::string why = MakeCharDevice(probe, kNullMajor, kNullMinor);
    ::unlink(probe.c_str());
    return why;
}

}  // namespace tavprooftest
