// One build of the overprint transform: process channels (or nothing) to XYZ, one spot mixer
// merged in per spot colour, then XYZ to the output's process profile. The engine calls come
// in a fixed order, each one checked; on a failure the build stops, and as it goes away it
// gives back every reference still held and then destroys its working values.
#pragma once

#include <array>
#include <cstdint>

#include "model/profile.h"
#include "model/spot_color.h"
#include "model/table.h"
#include "transform/held_reference.h"

namespace tav {

// The solid colour goes to the engine as one pixel of its alternate space's packing. The
// table holds at most 4 bytes of it, but an "XYZ " spot is packed as "PXYZ", four 16-bit
// words, so the pixel has room for 8 bytes; what the table does not fill stays 0.
constexpr uint32_t kSolidPixelBytes = 8;

class OverprintBuild {
public:
    // `intent` is the rendering intent already mapped for the engine.
    explicit OverprintBuild(int32_t intent) : intent_(intent) {}
    OverprintBuild(const OverprintBuild&) = delete;
    OverprintBuild& operator=(const OverprintBuild&) = delete;

    // Builds from a source of type 2 or 3 to the output. On success (0) the reference in
    // `held` (0 for none) has been given back and replaced by the new transform's; on failure
    // ("engn": an engine call failed or a profile had no process profile) `held` is unchanged.
    uint32_t Run(const TAVProfile& source, const TAVProfile& output, uint32_t& held);

private:
    // The steps: false stops the build.
    bool Steps(const TAVProfile& source, const TAVProfile& output, uint32_t& held);
    bool StartAccumulated(const TAVProfile& source);
    bool MergeSpot(const TAVProfile& source, uint32_t index);
    bool FinishToOutput(const TAVProfile& output);
    bool Replace(uint32_t& held);
    std::array<uint8_t, kSolidPixelBytes> SolidColour() const;

    const int32_t intent_;
    // The spot's solid colour as the engine writes it: "PXYZ", four 16-bit words. Zeroed once
    // per build, not per spot.
    uint16_t xyz_[4] = {};

    // Working values, destroyed after the references below and in the order profile, table, spot.
    TAVSpotColor spot_;
    TAVTable table_;
    TAVProfile profile_;

    HeldReference xyzProfile_{HeldReference::Kind::Profile};
    HeldReference grayProfile_{HeldReference::Kind::Profile};
    HeldReference accumulated_{HeldReference::Kind::Transform};
    HeldReference result_{HeldReference::Kind::Transform};
};

}  // namespace tav
