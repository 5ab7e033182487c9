// The tool as a host: a reference broker with the LittleCMS colour engine registered, the
// plug-in loaded into it and started, and the plug-in's provided procedures found by name.
// Builds the composite profiles, spot colours and the overprint transform through them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/broker/plugin_library.h"
#include "host/broker/reference_broker.h"
#include "host/broker/tav_api.h"
#include "host/lcms/lcms_engine.h"
#include "icc_profiles.h"
#include "ink_definition.h"
#include "tav/colour_engine.h"

namespace tavproof {

// One engine reference on a profile, given back when destroyed.
class EngineProfile {
public:
    EngineProfile() = default;
    EngineProfile(uint32_t handle, TIZ_UnReferenceProfileProc2 release) : handle_(handle), release_(release) {}
    EngineProfile(EngineProfile&& other) noexcept;
    EngineProfile& operator=(EngineProfile&& other) noexcept;
    ~EngineProfile();
    uint32_t Handle() const { return handle_; }

private:
    uint32_t handle_ = 0;
    TIZ_UnReferenceProfileProc2 release_ = nullptr;
};

// An object the plug-in made (composite profile, spot colour, transform), deleted through
// the plug-in's own Delete procedure.
class PluginObject {
public:
    PluginObject() = default;
    PluginObject(void* object, void (*remove)(void*)) : object_(object), remove_(remove) {}
    PluginObject(PluginObject&& other) noexcept;
    PluginObject& operator=(PluginObject&& other) noexcept;
    ~PluginObject();
    void* Get() const { return object_; }

private:
    void* object_ = nullptr;
    void (*remove_)(void*) = nullptr;
};

// "1.2.5" from the plug-in's 0x00010205.
std::string VersionText(uint32_t version);
// "engn" from a four-character result code, the number when it is not printable.
std::string ResultText(uint32_t code);

class ProofSession {
public:
    // Loads and starts the plug-in; throws a RunError naming the plug-in's path.
    explicit ProofSession(const std::string& pluginPath);
    ~ProofSession();
    ProofSession(const ProofSession&) = delete;
    ProofSession& operator=(const ProofSession&) = delete;

    uint32_t PluginVersion() const { return plugin_->GetVersion(); }
    const tavhost::TavApi& Api() const { return api_; }

    // Engine profiles; a refusal is a RunError naming `culprit`.
    EngineProfile ProfileFromCode(uint32_t code, const std::string& culprit) const;
    EngineProfile ProfileFromIcc(const IccBytes& bytes, const std::string& culprit) const;

    // A composite profile of type 1 (process inks only) over an engine profile.
    PluginObject MakeProcessProfile(const EngineProfile& process, const std::string& culprit) const;
    // A spot colour: name, solidity, the alternate-space profile and the tint ramp to its solid colour.
    PluginObject MakeSpotColor(const InkDefinition& ink, const EngineProfile& alternateProcess) const;
    // A composite profile of type 2: the process profile and the spot colours in this order.
    PluginObject MakeSourceProfile(const EngineProfile& process, const std::vector<PluginObject>& spots) const;
    // The overprint transform from the source to the output composite profile.
    PluginObject MakeTransform(const PluginObject& source, const PluginObject& output, int intent) const;

    size_t LiveEngineProfiles() const { return engine_.LiveProfiles(); }
    size_t LiveEngineTransforms() const { return engine_.LiveTransforms(); }

private:
    std::string pluginPath_;
    tavhost::ReferenceBroker broker_;
    tavhost::LcmsEngine engine_;
    std::unique_ptr<tavhost::PluginLibrary> plugin_;
    bool started_ = false;
    tavhost::TavApi api_;
};

}  // namespace tavproof
