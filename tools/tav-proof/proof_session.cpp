/*
 * Ties the colour engine and the plug-in together for one session and turns profiles and inks into
 * the objects the plug-in works on. The constructor registers the engine, starts the plug-in and
 * resolves its procedures, and the Make methods rely on all three. Engine profiles go into
 * composite profiles and spot colours, those into a source profile, and source and output into a
 * transform. Handles travel in move-only owners that call into the engine or plug-in when
 * destroyed, so they must go before the session.
 */
#include "proof_session.h"

#include <cctype>
#include <new>
#include <utility>

#include "tav/codes.h"
#include "input_file.h"
#include "tool_error.h"

namespace tavproof {

EngineProfile::EngineProfile(EngineProfile&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), release_(other.release_) {}

EngineProfile& EngineProfile::operator=(EngineProfile&& other) noexcept {
    if (this != &other) {
        // Takes over the handle held so far and releases it at the end of this block, after the
        // new one is in place. Without it the assignment would leak that reference.
        EngineProfile old(std::move(*this));
        handle_ = std::exchange(other.handle_, 0);
        release_ = other.release_;
    }
    return *this;
}

// A handle of 0 means nothing is held, as in a default or moved-from object.
EngineProfile::~EngineProfile() {
    if (handle_ && release_) release_(handle_);
}

PluginObject::PluginObject(PluginObject&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)), remove_(other.remove_) {}

PluginObject& PluginObject::operator=(PluginObject&& other) noexcept {
    if (this != &other) {
        PluginObject old(std::move(*this));
        object_ = std::exchange(other.object_, nullptr);
        remove_ = other.remove_;
    }
    return *this;
}

PluginObject::~PluginObject() {
    if (object_ && remove_) remove_(object_);
}

std::string VersionText(uint32_t version) {
    return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
           std::to_string(version & 0xff);
}

std::string ResultText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xff);
        // One unprintable byte turns the whole code into its decimal number: 0 gives 0, while
        // 0x656E676E gives 'engn' with the quotes.
        if (!std::isprint(static_cast<unsigned char>(c))) return std::to_string(code);
        text += c;
    }
    return "'" + text + "'";
}

namespace {

// The plug-in answers null only when memory is exhausted.
void* Made(void* object) {
    if (!object) throw std::bad_alloc();
    return object;
}

}  // namespace

ProofSession::ProofSession(const std::string& pluginPath) : pluginPath_(pluginPath) {
    // Comes before Initialize hands out the broker's lookup, so that the engine's procedures can
    // already be found through it.
    engine_.RegisterWith(broker_);
    // The loader opens the file by name: a FIFO there would block it for good.
    RefuseNonRegularFile(pluginPath, "a plug-in library");
    try {
        plugin_ = std::make_unique<tavhost::PluginLibrary>(pluginPath);
    } catch (const tavhost::PluginLoadError& error) {
        throw RunError(pluginPath + ": cannot load the plug-in: " + error.what());
    }
    if (plugin_->Initialize(broker_.LookupProc()) != 1)
        throw RunError(pluginPath + ": the plug-in did not start (TAVInitialize answered 0)");
    std::string missing;
    if (!api_.Resolve(broker_, &missing)) {
        // A constructor that throws never reaches the destructor, so the started plug-in has to be
        // ended here.
        plugin_->Terminate();
        throw RunError(pluginPath + ": the plug-in does not provide " + missing);
    }
    started_ = true;
}

ProofSession::~ProofSession() {
    // Runs before the members are destroyed; those then go in reverse order of declaration, the
    // library before the engine and the broker.
    if (started_) plugin_->Terminate();
}

EngineProfile ProofSession::ProfileFromCode(uint32_t code, const std::string& culprit) const {
    const auto make = engine_.ProcedureAs(tiz::kProfileFromCode);
    uint32_t handle = 0;
    const int32_t result = make(&handle, code);
    // A result of 0 without a handle counts as a refusal too, and the message then shows (0).
    if (result != 0 || handle == 0)
        throw RunError(culprit + ": the colour engine has no such profile (" + ResultText(uint32_t(result)) + ")");
    return {handle, engine_.ProcedureAs(tiz::kUnReferenceProfile)};
}

EngineProfile ProofSession::ProfileFromIcc(const IccBytes& bytes, const std::string& culprit) const {
    const auto make = engine_.ProcedureAs(tiz::kMakeBufferProfile);
    uint32_t handle = 0;
    const int32_t result = make(&handle, bytes.data(), uint32_t(bytes.size()));
    if (result != 0 || handle == 0)
        throw RunError(culprit + ": the colour engine refuses the profile (" + ResultText(uint32_t(result)) + ")");
    return {handle, engine_.ProcedureAs(tiz::kUnReferenceProfile)};
}

PluginObject ProofSession::MakeProcessProfile(const EngineProfile& process, const std::string& culprit) const {
    // The new object goes straight into its owner, so a throw further down deletes it.
    PluginObject profile(Made(api_.NewProfile()), api_.DeleteProfile);
    api_.ProfileSetType(profile.Get(), tav::kProfileProcess);
    const uint32_t result = api_.ProfileSetProcessProfileData(profile.Get(), process.Handle());
    if (result != tav::kResultOk)
        throw RunError(culprit + ": the plug-in refuses the profile (" + ResultText(result) + ")");
    return profile;
}

PluginObject ProofSession::MakeSpotColor(const InkDefinition& ink, const EngineProfile& alternateProcess) const {
    PluginObject spot(Made(api_.NewSpotColor()), api_.DeleteSpotColor);
    api_.SpotSetName(spot.Get(), ink.name.c_str(), nullptr);
    api_.SpotSetSolidity(spot.Get(), ink.solidity);
    // This profile is deleted on return, while the spot colour lives on. A refusal names the ink,
    // since the caller passes no culprit.
    const PluginObject alternate = MakeProcessProfile(alternateProcess, "ink " + ink.name);
    api_.SpotSetAlternateSpaceProfile(spot.Get(), alternate.Get());
    const std::vector<float> components = PluginComponents(ink);
    api_.SpotSetAltSpaceAndColors(spot.Get(), SpaceCode(ink.space), components.data());
    return spot;
}

PluginObject ProofSession::MakeSourceProfile(const EngineProfile& process, const std::vector<PluginObject>& spots) const {
    PluginObject profile(Made(api_.NewProfile()), api_.DeleteProfile);
    api_.ProfileSetType(profile.Get(), tav::kProfileProcessSpot);
    uint32_t result = api_.ProfileSetProcessProfileData(profile.Get(), process.Handle());
    if (result != tav::kResultOk)
        throw RunError("process profile: the plug-in refuses it (" + ResultText(result) + ")");
    std::vector<void*> pointers;
    // Only lends the pointers; the caller still owns the spots. With no spots the count is 0 and
    // data() may be null.
    for (const PluginObject& spot : spots) pointers.push_back(spot.Get());
    const int32_t processAndSpot = 1;
    result = api_.ProfileMake(profile.Get(), &processAndSpot, pointers.data(), uint32_t(pointers.size()));
    if (result != tav::kResultOk)
        throw RunError("inks: the plug-in refuses the spot colours (" + ResultText(result) + ")");
    return profile;
}

PluginObject ProofSession::MakeTransform(const PluginObject& source, const PluginObject& output, int intent) const {
    PluginObject transform(Made(api_.NewTransform()), api_.DeleteTransform);
    // The refusal is kept outside this call, so one left by earlier work could otherwise be
    // reported as the reason for this failure.
    tavhost::LcmsEngine::ClearLastRefusal();
    const uint32_t result = api_.TransformMake(transform.Get(), source.Get(), output.Get(), intent, 0, 0);
    if (result != tav::kResultOk) {
        // The plug-in answers "engn" for any engine failure; the engine kept what it refused and why.
        std::string why;
        // Without a method there is no engine refusal to quote, and the message carries the
        // plug-in's code alone.
        if (const tavhost::EngineRefusal refused = tavhost::LcmsEngine::LastRefusal(); refused.method)
            why = ": the colour engine refused " + std::string(refused.method) + " (" +
                  ResultText(uint32_t(refused.code)) + "): " + refused.reason;
        throw RunError(pluginPath_ + ": the plug-in cannot build the overprint transform (" + ResultText(result) +
                       ")" + why);
    }
    return transform;
}

}  // namespace tavproof
