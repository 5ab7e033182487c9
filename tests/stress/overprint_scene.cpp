/*
 * Drives the plug-in as a host would: engine procedures are looked up through the broker, kept as
 * untyped pointers and cast back to their real type at each call. A scene is built in order of
 * dependence, the alternate profile first, then the spot colours that refer to it, then the
 * source, the output and the transform, and building stops at the first step that fails. What was
 * made up to then stays in the members, from which the destructor gives it back in the opposite
 * order. The image half makes planar samples and describes bands of them by pointer, without
 * copying.
 */
#include "stress/overprint_scene.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tav/codes.h"
#include "tav/colour_engine.h"

namespace tavstress {

namespace {

template <class Proc>
Proc Typed(void* proc) {
    return reinterpret_cast<Proc>(proc);
}

// Method and procedure type are read from the same table entry, so a lookup cannot pair one method
// with the type of another. The slot must be a valid index of that table.
void* FindEngineProc(const tavhost::TestBroker& broker, unsigned slot) {
    return broker.Find(tiz::kInterface, tiz::kMethods[slot].method, tiz::kMethods[slot].procType);
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace

// All four lookups run before the result is decided, so some pointers may be set even when this
// returns false. The calling methods below do not test their pointer, which makes a true result
// here their precondition.
bool HostEngine::Resolve(const tavhost::TestBroker& broker) {
    profileFromCode = FindEngineProc(broker, tiz::kProfileFromCode.index);
    makeBufferProfile = FindEngineProc(broker, tiz::kMakeBufferProfile.index);
    unReferenceProfile = FindEngineProc(broker, tiz::kUnReferenceProfile.index);
    unReferenceTransform = FindEngineProc(broker, tiz::kUnReferenceTransform.index);
    return profileFromCode && makeBufferProfile && unReferenceProfile && unReferenceTransform;
}

// The engine writes the handle through the first argument. Any nonzero answer becomes handle 0,
// whatever was written, so callers have one value to test for failure.
uint32_t HostEngine::ProfileFromCode(uint32_t code) const {
    uint32_t profile = 0;
    return Typed<TIZ_ProfileFromCodeProc2>(profileFromCode)(&profile, code) == 0 ? profile : 0;
}

uint32_t HostEngine::ProfileFromBytes(const std::vector<uint8_t>& icc) const {
    uint32_t profile = 0;
    const int32_t result =
        Typed<TIZ_MakeBufferProfileProc2>(makeBufferProfile)(&profile, icc.data(), uint32_t(icc.size()));
    return result == 0 ? profile : 0;
}

int32_t HostEngine::ReleaseProfile(uint32_t profile) const {
    return Typed<TIZ_UnReferenceProfileProc2>(unReferenceProfile)(profile);
}

int32_t HostEngine::ReleaseTransform(uint32_t transform) const {
    return Typed<TIZ_UnReferenceTransformProc2>(unReferenceTransform)(transform);
}

std::vector<SpotInk> SampleInks(unsigned count) {
    static const SpotInk kInks[] = {
        {"Warm Red", 0.9, tav::kSpaceLab, {52.0f, 68.0f, 48.0f}},
        {"Reflex Blue", 1.0, tav::kSpaceCMYK, {1.0f, 0.7f, 0.0f, 0.1f}},
        {"Green", 0.4, tav::kSpaceRGB, {0.0f, 0.6f, 0.3f}},
        {"Silver", 0.0, tav::kSpaceGray, {0.6f}},
    };
    std::vector<SpotInk> inks;
    // The list starts again after its four inks: a count of 6 gives Warm Red, Reflex Blue, Green,
    // Silver, Warm Red, Reflex Blue. Names are then no longer unique. A count of 0 gives an empty
    // list.
    for (unsigned i = 0; i < count; ++i) inks.push_back(kInks[i % std::size(kInks)]);
    return inks;
}

// Both api and engine are kept by reference and are used again in later calls, so they must
// outlive the scene. The result of Build can be dropped because a failed step leaves its text in
// failure_, which Built() reads.
OverprintScene::OverprintScene(const tavhost::TavApi& api, const HostEngine& engine, const SceneProfiles& profiles,
                               const std::vector<SpotInk>& inks)
    : api_(api), engine_(engine) {
    Build(profiles, inks);
}

// Judges this one result only: a step that succeeds after a failed one still gets true. Build
// therefore has to return at the first false itself.
bool OverprintScene::Check(const char* step, uint32_t result) {
    if (result == 0) return true;
    if (failure_.empty()) failure_ = std::string(step) + " answered " + Hex(result);
    return false;
}

bool OverprintScene::Check(const char* step, const void* made) {
    if (made != nullptr) return true;
    if (failure_.empty()) failure_ = std::string(step) + " answered null";
    return false;
}

bool OverprintScene::Build(const SceneProfiles& profiles, const std::vector<SpotInk>& inks) {
    // Every spot ink's alternate space is described by one process-only composite profile.
    alternate_ = api_.NewProfile();
    if (!Check("NewProfile (alternate)", alternate_)) return false;
    api_.ProfileSetType(alternate_, tav::kProfileProcess);
    if (!Check("SetProcessProfileData (alternate)", api_.ProfileSetProcessProfileData(alternate_, profiles.alternate)))
        return false;

    for (const SpotInk& ink : inks) {
        void* spot = api_.NewSpotColor();
        if (!Check("NewSpotColor", spot)) return false;
        // Stored before it is configured, so the destructor finds it even if a later step ends the
        // build early.
        spots_.push_back(spot);
        api_.SpotSetName(spot, ink.name.c_str(), nullptr);
        api_.SpotSetAlternateSpaceProfile(spot, alternate_);
        api_.SpotSetSolidity(spot, ink.solidity);
        // Only a pointer is passed, so ink.solid must hold as many components as ink.space has.
        api_.SpotSetAltSpaceAndColors(spot, ink.space, ink.solid.data());
    }

    source_ = api_.NewProfile();
    if (!Check("NewProfile (source)", source_)) return false;
    api_.ProfileSetType(source_, tav::kProfileProcessSpot);
    if (!Check("SetProcessProfileData (source)", api_.ProfileSetProcessProfileData(source_, profiles.process)))
        return false;
    const int32_t processAndSpot = 1;
    if (!Check("Make (source)", api_.ProfileMake(source_, &processAndSpot, spots_.data(), uint32_t(spots_.size()))))
        return false;

    output_ = api_.NewProfile();
    if (!Check("NewProfile (output)", output_)) return false;
    api_.ProfileSetType(output_, tav::kProfileProcess);
    if (!Check("SetProcessProfileData (output)", api_.ProfileSetProcessProfileData(output_, profiles.output)))
        return false;

    transform_ = api_.NewTransform();
    if (!Check("NewTransform", transform_)) return false;
    return Check("Make (transform)", api_.TransformMake(transform_, source_, output_, tav::kIntentRelative, 0, 0));
}

// Users go before what they use: the transform before its two profiles, the source before its
// spots, and the spots before the alternate profile they were given.
OverprintScene::~OverprintScene() {
    api_.DeleteTransform(transform_);
    api_.DeleteProfile(output_);
    api_.DeleteProfile(source_);
    for (void* spot : spots_) api_.DeleteSpotColor(spot);
    api_.DeleteProfile(alternate_);
}

uint32_t OverprintScene::EngineTransform() const {
    if (transform_ == nullptr) return 0;
    uint32_t handle = 0;
    // Fetching the handle adds a reference, which is given back at once. The returned handle
    // therefore lives only as long as transform_ holds it, and callers must not release it.
    if (api_.TransformGetData(transform_, &handle) == 0) engine_.ReleaseTransform(handle);
    return handle;
}

// Sample i of channel c is i * 7 + c * 31 + i / width, cut to 8 bits: with width 8, sample 9 of
// channel 1 is 63 + 31 + 1 = 95. A width of 0 makes empty planes, so the division is never
// reached.
PlanarImage::PlanarImage(uint32_t channels, uint32_t width, uint32_t rows)
    : width_(width), rows_(rows), planes_(channels, std::vector<uint8_t>(size_t(width) * rows)) {
    // A pattern that differs per channel, column and row, so that misplaced samples show.
    for (uint32_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < planes_[c].size(); ++i) planes_[c][i] = uint8_t(i * 7 + c * 31 + i / width);
}

void PlanarImage::Fill(uint8_t value) {
    for (std::vector<uint8_t>& plane : planes_) std::fill(plane.begin(), plane.end(), value);
}

// The descriptor points into planes_ and owns nothing, so it is valid only while this image lives.
// The band must lie within Rows(), and the channels must fit in kEngineMaxChannels entries.
BandDescriptor PlanarImage::Band(uint32_t space, uint32_t firstRow, uint32_t rowCount) {
    BandDescriptor band{};
    band.head.space = space;
    band.head.channelCount = Channels();
    band.head.header[0] = width_;
    band.head.header[1] = rowCount;
    band.head.header[2] = 8;  // bits per sample
    band.head.header[3] = 0;
    for (uint32_t c = 0; c < Channels(); ++c) {
        TAVChannelEntry& entry = band.channels[c];
        // Skips the whole rows above the band: with width 8 and firstRow 2 the channel starts at
        // byte 16 of its plane.
        TAVSetChannelAddress(entry, planes_[c].data() + size_t(firstRow) * width_);
        entry.words[2] = 1;       // bytes from pixel to pixel
        entry.words[3] = width_;  // bytes from row to row
    }
    return band;
}

}  // namespace tavstress
