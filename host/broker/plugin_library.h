// Loads a plug-in shared library by path and gives typed access to its three exports.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tav/tav.h"

namespace tavhost {

// A plug-in that cannot be loaded: missing or unloadable file, or a missing export.
class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginLibrary {
public:
    // dlopens the library and resolves TAVGetVersion, TAVInitialize and TAVTerminate.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();  // closes the library if still open
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    uint32_t GetVersion() const;
    int32_t Initialize(HostLookupProc lookup) const;
    void Terminate() const;
    // dlcloses the library; the exports are gone afterwards.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    TAVGetVersionProc getVersion_ = nullptr;
    TAVInitializeProc initialize_ = nullptr;
    TAVTerminateProc terminate_ = nullptr;
};

}  // namespace tavhost
