#include "transform/overprint_build.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_client.h"
#include "model/color_space.h"
#include "tav/codes.h"
#include "transform/engine_calls.h"
#include "transform/reference_gray_profile.h"

namespace tav {
namespace {

// Room for 256 entries of at most four channels.
constexpr uint32_t kTableBufferSize = 1024;
// The tint-ramp entry that holds the solid colour.
constexpr uint32_t kSolidEntry = 255;

// The ramp holds XYZ as bytes of value x 255, but the engine reads an "XYZ " solid colour in
// "PXYZ" packing, 16-bit words of value x 32768. Handing it the bytes as they are would
// give it a different colour, so they are re-encoded; the fourth word is 0.
std::array<uint8_t, kSolidPixelBytes> PackXYZ(const std::array<uint8_t, kSolidPixelBytes>& bytes) {
    uint16_t words[4] = {};
    for (unsigned c = 0; c < 3; ++c) words[c] = uint16_t((uint32_t(bytes[c]) * 32768u + 127u) / 255u);
    std::array<uint8_t, kSolidPixelBytes> packed{};
    static_assert(sizeof(words) == kSolidPixelBytes);
    std::memcpy(packed.data(), words, sizeof(words));
    return packed;
}

}  // namespace

uint32_t OverprintBuild::Run(const TAVProfile& source, const TAVProfile& output, uint32_t& held) {
    return Steps(source, output, held) ? kResultOk : kResultEngn;
}

bool OverprintBuild::Steps(const TAVProfile& source, const TAVProfile& output, uint32_t& held) {
    if (!xyzProfile_.Took(engine::ProfileFromCode(xyzProfile_.Out(), kProfileCodeXYZ))) return false;
    if (!StartAccumulated(source)) return false;
    const auto& gray = ReferenceGrayProfile();
    if (!grayProfile_.Took(engine::MakeBufferProfile(grayProfile_.Out(), gray.data(), uint32_t(gray.size())))) {
        return false;
    }
    for (uint32_t i = 0; i < source.GetSpotCount(); ++i) {
        if (!MergeSpot(source, i)) return false;
    }
    if (!grayProfile_.GiveBack()) return false;
    if (!FinishToOutput(output)) return false;
    return Replace(held);
}

// Process channels to XYZ for a type 2 source; white from no channels for a type 3 source.
bool OverprintBuild::StartAccumulated(const TAVProfile& source) {
    if (source.GetType() != kProfileProcessSpot) {
        return accumulated_.Took(TIZMakeNullWhiteXYZ(accumulated_.Out()));
    }
    HeldReference process(HeldReference::Kind::Profile);
    if (!process.Took(source.GetProcessProfileData(process.Out()))) return false;
    if (!accumulated_.Took(engine::MakeColorTransform(accumulated_.Out(), process.Handle(), xyzProfile_.Handle(),
                                                      intent_))) {
        return false;
    }
    return process.GiveBack();
}

// Converts spot `index`'s solid colour to XYZ and merges a mixer for it into the accumulated transform.
bool OverprintBuild::MergeSpot(const TAVProfile& source, uint32_t index) {
    if (source.GetSpotColor(spot_, index) != kResultOk) return false;  // not below the spot count
    profile_ = spot_.GetAlternateSpaceProfile();
    HeldReference alternate(HeldReference::Kind::Profile);
    if (!alternate.Took(profile_.GetProcessProfileData(alternate.Out()))) return false;
    table_ = spot_.GetIndexTable();
    const std::array<uint8_t, kSolidPixelBytes> solid = SolidColour();

    HeldReference conversion(HeldReference::Kind::Transform);
    if (!conversion.Took(engine::MakeColorTransform(conversion.Out(), alternate.Handle(), xyzProfile_.Handle(),
                                                    intent_))) {
        return false;
    }
    if (!alternate.GiveBack()) return false;
    if (engine::ApplyTransform(conversion.Handle(), solid.data(), xyz_, 1, PackingCode(spot_.GetAlternateSpace()),
                               kPackingXYZ) != 0) {
        return false;
    }
    if (!conversion.GiveBack()) return false;

    const uint16_t solidXYZ[4] = {xyz_[0], xyz_[1], xyz_[2], xyz_[3]};
    HeldReference mixer(HeldReference::Kind::Transform);
    if (!mixer.Took(engine::MakeSpotMixerXYZ(mixer.Out(), solidXYZ, spot_.GetSolidity(), grayProfile_.Handle()))) {
        return false;
    }
    HeldReference merged(HeldReference::Kind::Transform);
    if (!merged.Took(engine::MergeTransforms(merged.Out(), accumulated_.Handle(), mixer.Handle()))) return false;
    if (!accumulated_.GiveBack()) return false;
    if (!mixer.GiveBack()) return false;
    accumulated_.TakeFrom(merged);
    return true;
}

// XYZ to the output's process profile, concatenated after the accumulated transform.
bool OverprintBuild::FinishToOutput(const TAVProfile& output) {
    HeldReference outputProfile(HeldReference::Kind::Profile);
    if (!outputProfile.Took(output.GetProcessProfileData(outputProfile.Out()))) return false;
    HeldReference toOutput(HeldReference::Kind::Transform);
    if (!toOutput.Took(engine::MakeColorTransform(toOutput.Out(), xyzProfile_.Handle(), outputProfile.Handle(),
                                                  intent_))) {
        return false;
    }
    if (!outputProfile.GiveBack()) return false;
    if (!xyzProfile_.GiveBack()) return false;
    if (!result_.Took(engine::ConcatTransforms(result_.Out(), accumulated_.Handle(), toOutput.Handle()))) {
        return false;
    }
    if (!toOutput.GiveBack()) return false;
    return accumulated_.GiveBack();
}

// Gives the earlier transform back and stores the new one; a refused give-back keeps the earlier one.
bool OverprintBuild::Replace(uint32_t& held) {
    if (held != 0 && TIZUnReferenceTransform(held) != 0) return false;
    held = result_.HandOver();
    return true;
}

// Entry 255 of the working table, one byte per channel of the spot's alternate space. A byte
// that the table did not write (a table without data, or of a space with fewer channels than
// the alternate space) reads as 0.
std::array<uint8_t, kSolidPixelBytes> OverprintBuild::SolidColour() const {
    std::array<uint8_t, kTableBufferSize> buffer{};
    const uint32_t answer = table_.GetIndexTable(buffer.data());
    // The table answers a byte count (256 x channels) when it wrote, a channel count or 0 when it did not.
    const uint32_t written = answer >= 256 ? std::min(answer, kTableBufferSize) : 0;

    std::array<uint8_t, kSolidPixelBytes> solid{};
    const uint32_t channels = ChannelCount(spot_.GetAlternateSpace());
    for (uint32_t j = 0; j < channels; ++j) {
        const uint32_t offset = channels * kSolidEntry + j;
        if (offset < written) solid[j] = buffer[offset];
    }
    return spot_.GetAlternateSpace() == kSpaceXYZ ? PackXYZ(solid) : solid;
}

}  // namespace tav
