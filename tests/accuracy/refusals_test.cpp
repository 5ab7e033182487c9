// The engine's refusals, reached through the plug-in and called directly: each answers its
// code, writes nothing, and leaves every profile and transform and every reference count as
// it was.
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "accuracy/accuracy_fixture.h"

namespace tavaccuracy {
namespace {

using tavhost::lcms_result::kBadDescriptor;
using tavhost::lcms_result::kBadPacking;
using tavhost::lcms_result::kBadReference;
using tavhost::lcms_result::kBadTransform;
using tavhost::lcms_result::kUnimplemented;

// What the engine answered the plug-in, call by call.
class EngineAnswers {
public:
    // Call this just before the call under test, because LastRefusal searches the whole log and
    // could otherwise return an answer left by an earlier call.
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().clear();
    }
    static void Note(unsigned slot, int32_t result) {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().push_back({slot, result});
    }
    // The last nonzero answer, or 0 when every call succeeded.
    static int32_t LastRefusal() {
        // The search runs from the newest entry and skips zeros, so successful calls made after a
        // refusal do not hide it: the answers 0, kBadPacking, 0 give kBadPacking.
        std::lock_guard<std::mutex> lock(Mutex());
        for (auto it = Log().rbegin(); it != Log().rend(); ++it)
            if (it->second != 0) return it->second;
        return 0;
    }

private:
    // The mutex and the log are function-local statics, built on first use and shared by the whole
    // process. The log therefore outlives a single test, and each access to it holds the lock.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::pair<unsigned, int32_t>>& Log() {
        static std::vector<std::pair<unsigned, int32_t>> log;
        return log;
    }
};

// A procedure in front of the engine's own for one slot, noting its answer.
template <unsigned Slot, class Proc>
struct Observed;
// Matching on the pointer type recovers the argument list, so Call has the same signature as the
// procedure it stands in front of. A Proc that does not return int32_t fails to compile, because
// the primary template has no definition.
template <unsigned Slot, class... Args>
struct Observed<Slot, int32_t (*)(Args...)> {
    static int32_t Call(Args... args) {
        using Engine = int32_t (*)(Args...);
        // The engine is looked up at each call because a plain function pointer cannot carry one.
        // An engine must therefore be current whenever the plug-in calls an observed slot.
        const int32_t result = tavhost::LcmsEngine::Current()->ProcedureAs<Engine>(Slot)(args...);
        EngineAnswers::Note(Slot, result);
        return result;
    }
};

// The cast to void* discards the signature, so the compiler cannot check that Proc is the right
// type for Slot. A mismatched pair would still register, then pass its arguments wrongly when
// called.
template <unsigned Slot, class Proc>
bool Observe(tavhost::TestBroker& broker) {
    return broker.Register(tiz::kInterface, tiz::kMethods[Slot].method, tiz::kMethods[Slot].procType,
                           reinterpret_cast<void*>(&Observed<Slot, Proc>::Call));
}

// The test below expects kUnimplemented from each slot missing from this list and calls it without
// arguments. A slot the engine starts to implement has to be added here first.
bool IsCalledByThePlugin(unsigned slot) {
    constexpr unsigned kCalled[] = {tiz::kProfileFromCode.index,     tiz::kMakeBufferProfile.index,   tiz::kReferenceProfile.index,
                                    tiz::kUnReferenceProfile.index,  tiz::kMakeColorTransform.index,  tiz::kReferenceTransform.index,
                                    tiz::kUnReferenceTransform.index, tiz::kApplyTransform.index,     tiz::kApplyGeneral.index,
                                    tiz::kConcatTransforms.index,    tiz::kMergeTransforms.index,     tiz::kMakeSpotMixerXYZ.index,
                                    tiz::kMakeNullWhiteXYZ.index};
    return std::find(std::begin(kCalled), std::end(kCalled), slot) != std::end(kCalled);
}

constexpr LabInk kInk = {"Warm Red", 52.0f, 68.0f, 48.0f, 0.9};
// Preset in the out-parameter before each refusal. Being neither 0 nor a likely handle, it shows
// up even a refusal that writes a zero handle.
constexpr uint32_t kUntouched = 0xdeadbeef;

// Records the engine's answers behind the plug-in, and owns the transforms that the tests make
// directly in the engine.
class RefusalTest : public AccuracyTest {
protected:
    void BeforeStart() override {
        EngineAnswers::Clear();
        // Only these three slots are logged, so a refusal from another slot would not be seen by
        // LastRefusal. The extra parentheses keep the macro from splitting its argument at the
        // template's comma.
        ASSERT_TRUE((Observe<tiz::kReferenceTransform.index, TIZ_ReferenceTransformProc2>(host_.Broker())));
        ASSERT_TRUE((Observe<tiz::kApplyTransform.index, TIZ_ApplyTransformProc2>(host_.Broker())));
        ASSERT_TRUE((Observe<tiz::kApplyGeneral.index, TIZ_ApplyGeneralProc2>(host_.Broker())));
    }
    void TearDown() override {
        // Each kept transform still has the one reference it was made with, so a nonzero answer
        // here means a test released it already or never had it.
        for (uint32_t transform : transforms_) EXPECT_EQ(host_.Tiz().unReferenceTransform(transform), 0);
    }

    // A transform made directly in the engine, given back at the end of the test.
    uint32_t Keep(int32_t made, uint32_t transform) {
        // These are EXPECT checks because a fatal ASSERT can only be used in a function returning
        // void.
        EXPECT_EQ(made, 0);
        EXPECT_NE(transform, 0u);
        transforms_.push_back(transform);
        return transform;
    }
    uint32_t ColorTransform(uint32_t source, uint32_t destination) {
        uint32_t transform = 0;
        const int32_t made = host_.Tiz().makeColorTransform(&transform, source, destination, tav::kIntentRelative, 0);
        return Keep(made, transform);
    }
    // The refusals that use this mixer turn on the kinds of input it takes, XYZ and a tint, so its
    // colour and solidity are arbitrary.
    uint32_t Mixer() {
        const std::vector<uint8_t> tint = TintProfile();
        const uint32_t gray = host_.IccProfile(tint);
        const uint16_t solid[4] = {16000, 12000, 2500, 0};
        uint32_t transform = 0;
        const int32_t made = host_.Tiz().makeSpotMixerXYZ(&transform, solid, 0.5, gray);
        return Keep(made, transform);
    }

    // References are compared handle by handle, so one reference lost on a profile and another
    // gained elsewhere is caught even though the totals agree.
    struct Counts {
        size_t profiles, transforms;
        std::map<uint32_t, uint32_t> references;
        bool operator==(const Counts&) const = default;
    };
    Counts Snapshot() {
        tavhost::LcmsEngine& engine = host_.Engine();
        return {engine.LiveProfiles(), engine.LiveTransforms(), engine.LiveHandles()};
    }

    std::vector<uint32_t> transforms_;
};

// One refusal: what it does, answering the engine's code (for a call through the plug-in,
// the code the plug-in received).
struct Refusal {
    std::string what;
    int32_t code;
    std::function<int32_t()> call;
};

// All handles and buffers are made before the refusals run, so any change in the counts comes from
// the refusal itself. The lambdas capture these locals by reference and must run before the test
// returns.
TEST_F(RefusalTest, EachRefusalAnswersItsCodeAndChangesNoCount) {
    const tavhost::TavApi& api = host_.Api();
    const EngineProcs& tiz = host_.Tiz();
    const uint32_t srgb = host_.CodeProfile(tavhost::kLcmsProfileSRGB);
    const uint32_t xyz = host_.CodeProfile(tavhost::kLcmsProfileXYZ);
    const uint32_t lab = host_.CodeProfile(tavhost::kLcmsProfileLab);
    // Four process inks and two spots give the preview the six inputs that the descriptor cases
    // rely on.
    void* preview = host_.PressPreview({kInk, kInk}, srgb);
    ASSERT_NE(preview, nullptr);
    void* empty = host_.NewTransform();

    // A CMYK ink whose alternate profile is L*a*b*: its solid colour has four channels for a
    // transform that takes three.
    void* mismatched = host_.NewSpot();
    api.SpotSetAlternateSpaceProfile(mismatched, host_.ProcessComposite(lab));
    const float cyan[4] = {1, 0, 0, 0};
    api.SpotSetAltSpaceAndColors(mismatched, tav::kSpaceCMYK, cyan);
    void* mismatchedSource = host_.SourceComposite(host_.PressProfile(), {mismatched});
    void* srgbOutput = host_.ProcessComposite(srgb);
    // The mismatch does not stop the composite from being made; it is refused only when
    // TransformMake uses it.
    ASSERT_NE(mismatchedSource, nullptr);

    const uint32_t pressToXYZ = ColorTransform(host_.PressProfile(), xyz);
    const uint32_t pressToSRGB = ColorTransform(host_.PressProfile(), srgb);
    const uint32_t xyzToSRGB = ColorTransform(xyz, srgb);
    const uint32_t mixer = Mixer();
    uint32_t freed = 0;
    // Made without ColorTransform, which would put the handle in transforms_ and have TearDown
    // release it a second time.
    ASSERT_EQ(tiz.makeColorTransform(&freed, xyz, srgb, tav::kIntentRelative, 0), 0);
    ASSERT_EQ(tiz.unReferenceTransform(freed), 0);

    // Pixels of the preview's six inputs, and a destination whose bytes must stay as they are.
    InterleavedImage in(6, 8, 16, 4);
    InterleavedImage out(3, 8, 16, 4);
    std::fill(out.Bytes().begin(), out.Bytes().end(), 0x5a);
    const std::vector<uint8_t> untouched = out.Bytes();
    const Descriptor source = in.Whole(tav::kSpaceCMYK);
    const Descriptor destination = out.Whole(tav::kSpaceRGB);
    // The descriptors are taken by value, so a case can spoil its own copy and leave the shared
    // ones intact. The plug-in reports any engine failure as kResultEngn, so the specific code has
    // to be read from the log.
    auto applyThroughPlugin = [&](Descriptor from, Descriptor to) {
        EngineAnswers::Clear();
        EXPECT_EQ(api.TransformApply(preview, &from.head, &to.head, 0, 0, 0, 0), tav::kResultEngn);
        return EngineAnswers::LastRefusal();
    };
    uint32_t made = kUntouched;

    std::vector<Refusal> refusals = {
        {"Apply of a transform object that holds none", kBadReference,
         [&] {
             EngineAnswers::Clear();
             EXPECT_EQ(api.TransformApply(empty, &source.head, &destination.head, 0, 0, 0, 0), tav::kResultEngn);
             return EngineAnswers::LastRefusal();
         }},
        {"UnReferenceTransform of a freed handle", kBadReference, [&] { return tiz.unReferenceTransform(freed); }},
        {"ReferenceProfile of a transform", kBadReference, [&] { return tiz.referenceProfile(pressToSRGB); }},
        {"Make with an ink whose solid colour does not fit its alternate profile", kBadPacking,
         [&] {
             EngineAnswers::Clear();
             // A failed TransformMake must leave the object holding its earlier transform. Later
             // cases also apply preview and depend on it.
             const uint32_t held = host_.EngineTransform(preview);
             EXPECT_EQ(api.TransformMake(preview, mismatchedSource, srgbOutput, tav::kIntentRelative, 0, 0),
                       tav::kResultEngn);
             EXPECT_EQ(host_.EngineTransform(preview), held);
             return EngineAnswers::LastRefusal();
         }},
        {"ApplyTransform with an unknown packing", kBadPacking,
         [&] {
             return tiz.applyTransform(pressToSRGB, in.Bytes().data(), out.Bytes().data(), 1, tav::FourCC("zzzz"),
                                       tav::kPackingRGB, 0);
         }},
        {"ApplyTransform with RGB pixels into a CMYK transform", kBadPacking,
         [&] {
             // The packing itself is known to the engine, but it has three channels where the
             // press transform takes four.
             return tiz.applyTransform(pressToSRGB, in.Bytes().data(), out.Bytes().data(), 1, tav::kPackingRGB,
                                       tav::kPackingRGB, 0);
         }},
        {"Apply with 12 bits per sample", kBadDescriptor,
         [&] {
             Descriptor from = source;
             from.head.header[2] = 12;
             return applyThroughPlugin(from, destination);
         }},
        {"Apply with five source channels for six inputs", kBadDescriptor,
         [&] {
             Descriptor from = source;
             // The image still has six channels; only the count in the descriptor is lowered.
             from.head.channelCount = 5;
             return applyThroughPlugin(from, destination);
         }},
        {"Apply with fewer destination rows than source rows", kBadDescriptor,
         [&] {
             Descriptor to = destination;
             // Both images have 4 rows, so claiming 3 for the destination leaves the last source
             // row with nowhere to go.
             to.head.header[1] = 3;
             return applyThroughPlugin(source, to);
         }},
        {"ApplyGeneral with a null channel address", kBadDescriptor,
         [&] {
             Descriptor from = source;
             TAVSetChannelAddress(from.channels[2], nullptr);
             // This case calls the engine directly with the descriptors in its own form, so the
             // code comes back as the return value and the log is not needed.
             const EngineBufferDescriptor e = EngineForm(from), d = EngineForm(destination);
             return tiz.applyGeneral(host_.EngineTransform(preview), &e, &d, 0, 0, 0);
         }},
        {"Merge with a colour transform as the mixer", kBadTransform,
         [&] { return tiz.mergeTransforms(&made, pressToXYZ, xyzToSRGB, 0); }},
        {"Merge over a base that does not give XYZ", kBadTransform,
         [&] { return tiz.mergeTransforms(&made, pressToSRGB, mixer, 0); }},
        {"Concat of a transform giving RGB with one taking XYZ", kBadTransform,
         [&] { return tiz.concatTransforms(&made, pressToSRGB, xyzToSRGB); }},
        {"Concat with a mixer, which takes a tint besides XYZ, second", kBadTransform,
         [&] { return tiz.concatTransforms(&made, pressToXYZ, mixer); }},
    };
    // These are appended before the loop below runs, so unimplemented slots face the same checks
    // on counts, out-parameter and pixels as the written cases.
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        if (IsCalledByThePlugin(slot)) continue;
        void* proc = host_.Engine().Procedure(slot);
        // The pointer is captured by value because proc is gone by the time the refusal is called.
        refusals.push_back({std::string("unimplemented ") + tiz::kMethods[slot].method, kUnimplemented,
                            [proc] { return reinterpret_cast<int32_t (*)()>(proc)(); }});
    }

    for (const Refusal& refusal : refusals) {
        // The snapshot is taken afresh for each refusal, so a leak is reported only against the
        // one that caused it.
        const Counts before = Snapshot();
        made = kUntouched;
        EXPECT_EQ(refusal.call(), refusal.code) << refusal.what;
        EXPECT_TRUE(Snapshot() == before) << refusal.what << " changed the engine's counts";
        EXPECT_EQ(made, kUntouched) << refusal.what << " wrote its out-parameter";
        // The destination is not refilled between refusals, so a stray write can also fail the
        // ones after it. The first failure reported names the cause.
        EXPECT_EQ(out.Bytes(), untouched) << refusal.what << " wrote pixels";
    }
}

}  // namespace
}  // namespace tavaccuracy
