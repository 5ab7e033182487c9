/*
 * Opens a shared library, resolves its three exports into typed pointers and forwards calls to
 * them until the library is closed. Construction either gets everything or throws with nothing
 * left open. After Close the forwarding calls throw std::logic_error instead of jumping into
 * unmapped code.
 */
#include "host/broker/plugin_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace tavhost {

namespace {

std::string LastDlError() {
    const char* text = dlerror();
    return text == nullptr ? std::string("unknown loader error") : std::string(text);
}

template <class Proc>
Proc Export(void* handle, const std::string& path, const char* name) {
    dlerror();  // clear any earlier error so that a null symbol is told apart from a failure
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        // The loader's text is copied before dlclose, which may overwrite it. The handle is closed
        // here because the constructor is about to throw, so the destructor will not run.
        const std::string reason = LastDlError();
        dlclose(handle);
        throw PluginLoadError("plug-in '" + path + "' lacks the export " + name + ": " + reason);
    }
    return reinterpret_cast<Proc>(symbol);
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the plug-in's symbols from resolving those of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw PluginLoadError("cannot load plug-in '" + path + "': " + LastDlError());
    getVersion_ = Export<TAVGetVersionProc>(handle, path, "TAVGetVersion");
    initialize_ = Export<TAVInitializeProc>(handle, path, "TAVInitialize");
    terminate_ = Export<TAVTerminateProc>(handle, path, "TAVTerminate");
    handle_ = handle;
}

PluginLibrary::~PluginLibrary() { Close(); }

namespace {

void RequireOpen(const void* handle, const std::string& path) {
    if (handle == nullptr) throw std::logic_error("plug-in '" + path + "' is closed");
}

}  // namespace

uint32_t PluginLibrary::GetVersion() const {
    RequireOpen(handle_, path_);
    return getVersion_();
}

int32_t PluginLibrary::Initialize(HostLookupProc lookup) const {
    RequireOpen(handle_, path_);
    return initialize_(lookup);
}

void PluginLibrary::Terminate() const {
    RequireOpen(handle_, path_);
    terminate_();
}

void PluginLibrary::Close() {
    // Lets the destructor follow an explicit Close without closing the handle twice.
    if (handle_ == nullptr) return;
    getVersion_ = nullptr;
    initialize_ = nullptr;
    terminate_ = nullptr;
    dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace tavhost
