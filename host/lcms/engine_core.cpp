/*
 * Turns the engine's calls into work on reference-counted handles: profiles are made first,
 * transforms are built from profile handles or from other transforms, and pixels are converted
 * only by the two apply calls. Making a transform composes a chain description and publishes it
 * under a new handle, leaving the transforms it was made from as they were. Both kinds of object
 * live in one handle table, the state that the calls share. A result of 0 means success, and an
 * output handle is written only then.
 */
#include "host/lcms/engine_core.h"

#include <memory>
#include <utility>

#include "host/lcms/engine_refusal.h"
#include "host/lcms/lazy_lcms_transform.h"
#include "host/lcms/lcms_engine.h"
#include "host/lcms/pixel_layout.h"
#include "host/lcms/sample_codec.h"
#include "tav/codes.h"

namespace tavhost {

using namespace lcms_result;

// Handle 0 is the table's sign of failure, so it is never passed out: the caller's variable keeps
// its old value. `out` is written unchecked here, which is why each call that makes a handle tests
// its pointer before doing anything else.
int32_t EngineCore::Publish(uint32_t* out, HandleTable::Object object) {
    const uint32_t handle = handles_.Add(std::move(object));
    if (handle == 0) return kOutOfMemory;
    *out = handle;
    return 0;
}

int32_t EngineCore::PublishTransform(uint32_t* out, ChainDescription chain) {
    return Publish(out, std::make_shared<const EngineTransform>(std::move(chain)));
}

int32_t EngineCore::ProfileFromCode(uint32_t* outProfile, uint32_t code) {
    if (!outProfile) return kNullPointer;
    auto profile = EngineProfile::FromCode(code);
    if (!profile) return engine_refusal::Refuse(kBadCode, "not a profile code this engine knows (fXYZ, fLab, sRGB)");
    return Publish(outProfile, std::move(profile));
}

int32_t EngineCore::MakeBufferProfile(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount) {
    if (!outProfile) return kNullPointer;
    auto profile = EngineProfile::FromIcc(iccBytes, byteCount);
    if (!profile) return engine_refusal::Refuse(kBadProfile, "lcms2 cannot open the ICC data as a profile");
    return Publish(outProfile, std::move(profile));
}

// The flag tells the shared table which kind the handle must be: true for a profile, false for a
// transform.
int32_t EngineCore::ReferenceProfile(uint32_t profile) {
    return handles_.Reference(profile, true) ? 0 : kBadReference;
}

int32_t EngineCore::UnReferenceProfile(uint32_t profile) {
    return handles_.UnReference(profile, true) ? 0 : kBadReference;
}

int32_t EngineCore::ReferenceTransform(uint32_t transform) {
    return handles_.Reference(transform, false) ? 0 : kBadReference;
}

int32_t EngineCore::UnReferenceTransform(uint32_t transform) {
    return handles_.UnReference(transform, false) ? 0 : kBadReference;
}

int32_t EngineCore::MakeColorTransform(uint32_t* outTransform, uint32_t source, uint32_t destination,
                                       int32_t intent) {
    if (!outTransform) return kNullPointer;
    auto from = handles_.Profile(source);
    auto to = handles_.Profile(destination);
    if (!from || !to) return engine_refusal::Refuse(kBadReference, "a profile handle that is not a live profile");
    if (intent < 0 || intent > 3) return engine_refusal::Refuse(kBadIntent, "a rendering intent other than 0 to 3");
    ChainDescription chain = ChainDescription::Conversion(std::move(from), std::move(to), intent);
    // Linking is tried before publishing, so profiles that lcms2 cannot join are refused here and
    // not at the first apply. The `std::get` relies on a conversion chain starting with a profile
    // segment; on a mixer step it would throw.
    if (!LazyLcmsTransform::CanLink(std::get<ProfileSegment>(chain.Steps().front())))
        return engine_refusal::Refuse(kBadProfile, "lcms2 cannot link the source profile to the destination for this intent");
    return PublishTransform(outTransform, std::move(chain));
}

int32_t EngineCore::MakeNullWhiteXYZ(uint32_t* outTransform) {
    if (!outTransform) return kNullPointer;
    return PublishTransform(outTransform, ChainDescription::NullWhite());
}

int32_t EngineCore::MakeSpotMixerXYZ(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                                     uint32_t tintProfile) {
    if (!outTransform || !solidXYZ) return kNullPointer;
    const auto tint = handles_.Profile(tintProfile);
    if (!tint) return engine_refusal::Refuse(kBadReference, "the tint profile handle is not a live profile");
    // Fixed-point words become plain XYZ values: a word equal to `kXYZUnit` gives 1.0, half of it
    // 0.5. The fourth word is not read.
    const std::array<double, 3> solid = {solidXYZ[0] / double(kXYZUnit), solidXYZ[1] / double(kXYZUnit),
                                         solidXYZ[2] / double(kXYZUnit)};
    auto mixer = SpotMixer::Make(solid, solidity, *tint);
    if (!mixer) return engine_refusal::Refuse(kBadProfile, "lcms2 cannot evaluate the tint profile as a gray curve");
    return PublishTransform(outTransform, ChainDescription::Mixer(std::move(mixer)));
}

int32_t EngineCore::MergeTransforms(uint32_t* outTransform, uint32_t base, uint32_t mixer) {
    if (!outTransform) return kNullPointer;
    const auto baseTransform = handles_.Transform(base);
    const auto mixerTransform = handles_.Transform(mixer);
    if (!baseTransform || !mixerTransform) return kBadReference;
    // The order matters: the base comes first and the mixer is laid over its XYZ. Each merge adds
    // one tint after the existing inputs, so a CMYK-to-XYZ base merged with two mixers in turn
    // takes 6 channels, the tints being channels 4 and 5 counted from 0.
    auto merged = ChainDescription::Merge(baseTransform->Chain(), mixerTransform->Chain());
    if (!merged)
        return engine_refusal::Refuse(kBadTransform, "the base does not give XYZ or the second transform is no spot mixer");
    return PublishTransform(outTransform, std::move(*merged));
}

int32_t EngineCore::ConcatTransforms(uint32_t* outTransform, uint32_t first, uint32_t second) {
    if (!outTransform) return kNullPointer;
    const auto firstTransform = handles_.Transform(first);
    const auto secondTransform = handles_.Transform(second);
    if (!firstTransform || !secondTransform) return kBadReference;
    // Where two segments meet in XYZ they can become one: RGB to XYZ followed by XYZ to CMYK turns
    // into a single conversion with 3 inputs and 4 outputs. That is a new link, so having both
    // transforms valid on their own does not prove that the result is.
    auto joined = ChainDescription::Concat(firstTransform->Chain(), secondTransform->Chain());
    if (!joined)
        return engine_refusal::Refuse(kBadTransform, "the first transform does not give what the second takes (XYZ into XYZ)");
    // Joining may have linked profiles that never met before.
    for (const ChainStep& step : joined->Steps())
        if (const auto* segment = std::get_if<ProfileSegment>(&step); segment && !LazyLcmsTransform::CanLink(*segment))
            return engine_refusal::Refuse(kBadTransform, "lcms2 cannot link the profiles the joined transform brings together");
    return PublishTransform(outTransform, std::move(*joined));
}

int32_t EngineCore::ApplyTransform(uint32_t transform, const void* sourcePixels, void* destPixels,
                                   uint32_t pixelCount, uint32_t sourcePacking, uint32_t destPacking) {
    const auto engineTransform = handles_.Transform(transform);
    if (!engineTransform) return kBadReference;
    const PackingFormat* in = FindPacking(sourcePacking);
    const PackingFormat* out = FindPacking(destPacking);
    const ChainDescription& chain = engineTransform->Chain();
    // The compiled chain leaves layout checks to its caller, so the packings must match its
    // channel counts here. Tints count as inputs: RGB with one spot needs a source packing of 4
    // channels.
    if (!in || !out || in->channels != chain.InputChannels() || out->channels != chain.OutputChannels())
        return engine_refusal::Refuse(kBadPacking, "a packing that is unknown or does not fit the transform's channels");
    // Comes before the pointer test, so null pixels are accepted for a count of 0, while a bad
    // handle or packing is still reported.
    if (pixelCount == 0) return 0;
    if (!sourcePixels || !destPixels) return engine_refusal::Refuse(kNullPointer, "no source or destination pixels");
    if (!engineTransform->Compiled().Apply(PackedLayout(*in, sourcePixels, pixelCount),
                                           PackedLayout(*out, destPixels, pixelCount)))
        return kEngineFailure;
    if (out->code == tav::kPackingXYZ) {
        auto* pixels = static_cast<uint8_t*>(destPixels);
        // The chain writes three 16-bit samples a pixel, bytes 0 to 5; the word at byte 6 is this
        // packing's spare one and would otherwise keep whatever the buffer held. Widening `i`
        // first keeps the offset from being computed in 32 bits, where it could wrap on a very
        // large buffer.
        for (uint32_t i = 0; i < pixelCount; ++i) StoreU16(pixels + size_t(i) * out->bytesPerPixel + 6, 0);
    }
    return 0;
}

int32_t EngineCore::ApplyGeneral(uint32_t transform, const EngineBufferDescriptor* source,
                                 const EngineBufferDescriptor* destination) {
    const auto engineTransform = handles_.Transform(transform);
    if (!engineTransform) return kBadReference;
    if (!source || !destination) return kBadDescriptor;
    const ChainDescription& chain = engineTransform->Chain();
    ImageLayout in;
    ImageLayout out;
    // Each descriptor is read against the channel count of its own end of the chain, and `out` is
    // filled only if the source was accepted.
    if (!ReadDescriptorLayout(*source, chain.InputChannels(), in) ||
        !ReadDescriptorLayout(*destination, chain.OutputChannels(), out))
        return kBadDescriptor;
    // Apply takes its loop bounds from the source alone, so a smaller destination would be written
    // past its end.
    if (in.width != out.width || in.rows != out.rows) return kBadDescriptor;
    // An empty image succeeds before addresses are looked at, so its planes may lack them; with
    // pixels to convert, both sides must have them all.
    if (in.Empty()) return 0;
    if (!HasAllAddresses(in) || !HasAllAddresses(out)) return kBadDescriptor;
    return engineTransform->Compiled().Apply(in, out) ? 0 : kEngineFailure;
}

}  // namespace tavhost
