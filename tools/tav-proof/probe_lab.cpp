/*
 * Gives each probe its L*a*b* value by running the ink samples through the plug-in's transform to
 * the engine's Lab profile. The constructor builds that transform once; Add packs the readings
 * into a one-row image, applies the transform and decodes the result back into the same readings.
 * AddProbeLab does both for a single use. The samples must already be filled in by the run.
 */
#include "probe_lab.h"

#include <lcms2.h>

#include <cstring>

#include "channel_image.h"
#include "host/lcms/lcms_engine.h"
#include "tav/codes.h"
#include "tav/records.h"
#include "tool_error.h"

namespace tavproof {

void AddProbeLab(const ProofSession& session, const PluginObject& sourceProfile, int intent,
                 std::vector<ProbeReading>& readings) {
    // Leaves before the transform is built, as there is nothing to convert.
    if (readings.empty()) return;
    ProbeLabTransform(session, sourceProfile, intent).Add(readings);
}

// Each member is built from the one before it, so their order in the class must stay. The session
// is held by reference and must outlive this object.
ProbeLabTransform::ProbeLabTransform(const ProofSession& session, const PluginObject& sourceProfile, int intent)
    : session_(session),
      lab_(session.ProfileFromCode(tavhost::kLcmsProfileLab, "fLab")),
      labOutput_(session.MakeProcessProfile(lab_, "the engine's Lab profile")),
      transform_(session.MakeTransform(sourceProfile, labOutput_, intent)) {}

void ProbeLabTransform::Add(std::vector<ProbeReading>& readings) const {
    if (readings.empty()) return;
    const ProofSession& session = session_;
    const PluginObject& transform = transform_;

    // The probes side by side as one row of interleaved samples.
    const uint32_t channels = uint32_t(readings.front().samples.size());
    // The first reading sets the channel count and depth for the whole row, so every other reading
    // must have the same.
    const uint32_t bits = readings.front().bitsPerSample;
    const uint32_t bytes = bits / 8;
    const uint32_t width = uint32_t(readings.size());
    std::vector<uint8_t> in(size_t(width) * channels * bytes);
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t c = 0; c < channels; ++c) {
            // With 4 channels of 16 bits, channel 1 of probe 2 starts at byte (2 * 4 + 1) * 2 =
            // 18.
            uint8_t* at = in.data() + (size_t(x) * channels + c) * bytes;
            const uint32_t value = readings[x].samples[c];
            if (bits == 16) {
                const uint16_t wide = uint16_t(value);
                std::memcpy(at, &wide, 2);
            } else {
                *at = uint8_t(value);
            }
        }
    std::vector<uint16_t> out(size_t(width) * 3);

    TAVBufferDescriptorWith<kEngineMaxChannels> source{}, destination{};
    source.head = {tav::kSpaceCMYK, channels, {width, 1, bits, 0}};
    for (uint32_t c = 0; c < channels; ++c) {
        TAVSetChannelAddress(source.channels[c], in.data() + size_t(c) * bytes);
        // Bytes from one sample of a channel to its next, 8 for 4 channels of 16 bits; the word
        // after it holds the size of the whole buffer.
        source.channels[c].words[2] = channels * bytes;
        source.channels[c].words[3] = uint32_t(in.size());
    }
    destination.head = {tav::kSpaceLab, 3, {width, 1, 16, 0}};
    for (uint32_t c = 0; c < 3; ++c) {
        TAVSetChannelAddress(destination.channels[c], reinterpret_cast<uint8_t*>(out.data() + c));
        destination.channels[c].words[2] = 3 * sizeof(uint16_t);
        destination.channels[c].words[3] = uint32_t(out.size() * sizeof(uint16_t));
    }
    const uint32_t result = session.Api().TransformApply(transform.Get(), &source.head, &destination.head, 0, 0, 0, 0);
    // Thrown before the loop below, so a refusal leaves the readings as they were.
    if (result != tav::kResultOk)
        throw RunError("the plug-in cannot give the probes' L*a*b* (" + ResultText(result) + ")");
    for (uint32_t x = 0; x < width; ++x) {
        cmsCIELab decoded;
        // Decodes LittleCMS's 16-bit Lab encoding: 65535 becomes L* 100, and 32896 becomes 0 for
        // a* or b*.
        cmsLabEncoded2Float(&decoded, out.data() + size_t(x) * 3);
        readings[x].lab = std::array<double, 3>{decoded.L, decoded.a, decoded.b};
    }
}

}  // namespace tavproof
