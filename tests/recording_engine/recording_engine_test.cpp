// The recording colour engine, called through its procedure addresses and through a broker:
// reference counting, "bref" answers, stale releases, injected failures, the call log, the
// ApplyTransform echo, the 102 unimplemented procedures, registration and thread safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/test_broker.h"
#include "host/recording/recording_engine.h"
#include "tav/codes.h"
#include "tav/colour_engine.h"
#include "tav/records.h"

namespace {

using tavhost::EngineCall;
using tavhost::RecordingEngine;

// Expected answer wherever a handle is 0, unknown, already freed or of the other kind; the tests
// tell these apart by the stale release counter, not by the result.
constexpr int32_t kBref = RecordingEngine::kBadReference;

// The slot is a run-time number and the type a template argument, so the compiler cannot tell
// whether they belong together. A wrong pairing would call the procedure with the wrong signature.
template <class Proc>
Proc P(unsigned slot) {
    return RecordingEngine::ProcedureAs<Proc>(slot);
}

// The 13 procedures the plug-in calls, typed.
struct Engine {
    // The members are plain procedure addresses taken from their slots, with no link to a
    // particular RecordingEngine. A call goes to whichever engine is current when it is made, so
    // this struct can be built before any engine exists.
    TIZ_ProfileFromCodeProc2 profileFromCode = P<TIZ_ProfileFromCodeProc2>(tiz::kProfileFromCode.index);
    TIZ_MakeBufferProfileProc2 makeBufferProfile = P<TIZ_MakeBufferProfileProc2>(tiz::kMakeBufferProfile.index);
    TIZ_ReferenceProfileProc2 referenceProfile = P<TIZ_ReferenceProfileProc2>(tiz::kReferenceProfile.index);
    TIZ_UnReferenceProfileProc2 unReferenceProfile = P<TIZ_UnReferenceProfileProc2>(tiz::kUnReferenceProfile.index);
    TIZ_MakeColorTransformProc2 makeColorTransform = P<TIZ_MakeColorTransformProc2>(tiz::kMakeColorTransform.index);
    TIZ_ReferenceTransformProc2 referenceTransform = P<TIZ_ReferenceTransformProc2>(tiz::kReferenceTransform.index);
    TIZ_UnReferenceTransformProc2 unReferenceTransform =
        P<TIZ_UnReferenceTransformProc2>(tiz::kUnReferenceTransform.index);
    TIZ_ApplyTransformProc2 applyTransform = P<TIZ_ApplyTransformProc2>(tiz::kApplyTransform.index);
    TIZ_ApplyGeneralProc2 applyGeneral = P<TIZ_ApplyGeneralProc2>(tiz::kApplyGeneral.index);
    TIZ_ConcatTransformsProc2 concatTransforms = P<TIZ_ConcatTransformsProc2>(tiz::kConcatTransforms.index);
    TIZ_MergeTransformsProc2 mergeTransforms = P<TIZ_MergeTransformsProc2>(tiz::kMergeTransforms.index);
    TIZ_MakeSpotMixerXYZProc2 makeSpotMixerXYZ = P<TIZ_MakeSpotMixerXYZProc2>(tiz::kMakeSpotMixerXYZ.index);
    TIZ_MakeNullWhiteXYZProc2 makeNullWhiteXYZ = P<TIZ_MakeNullWhiteXYZProc2>(tiz::kMakeNullWhiteXYZ.index);
};

// GoogleTest builds a new fixture for each test, so every test starts with its own engine, an
// empty log and no live handles. The helpers go through the same procedures as the tests, so their
// calls are logged and counted too.
class RecordingEngineTest : public ::testing::Test {
protected:
    // The returned handle has a count of 1, which the caller may release or leave. If creation
    // fails, the test is marked failed but goes on with handle 0.
    uint32_t NewProfile() {
        uint32_t handle = 0;
        EXPECT_EQ(e.profileFromCode(&handle, tav::kProfileCodeXYZ), 0);
        return handle;
    }
    // MakeNullWhiteXYZ is used because it needs no input handle, so a transform can be had without
    // creating profiles that would disturb the live counts.
    uint32_t NewTransform() {
        uint32_t handle = 0;
        EXPECT_EQ(e.makeNullWhiteXYZ(&handle), 0);
        return handle;
    }
    // The number comes from a real creation followed by its release, so the engine has known it.
    // That is what separates a stale release from the release of a number that was never given
    // out.
    uint32_t FreedProfile() {
        const uint32_t handle = NewProfile();
        EXPECT_EQ(e.unReferenceProfile(handle), 0);
        return handle;
    }
    uint32_t FreedTransform() {
        const uint32_t handle = NewTransform();
        EXPECT_EQ(e.unReferenceTransform(handle), 0);
        return handle;
    }
    // ASSERT macros cannot be used in a function that returns a value, so an empty log is reported
    // with EXPECT and answered with a default EngineCall; calling back() on an empty vector would
    // be undefined.
    EngineCall LastCall() const {
        const auto calls = engine.Calls();
        EXPECT_FALSE(calls.empty());
        return calls.empty() ? EngineCall{} : calls.back();
    }

    RecordingEngine engine;
    Engine e;
};

// Follows one profile and one transform through their counts to show that the two are kept apart,
// and that a handle disappears from the live map at zero instead of staying there with a count of
// 0.
TEST_F(RecordingEngineTest, ReferencesAreCountedPerHandleAndFreedAtZero) {
    const uint32_t profile = NewProfile();
    const uint32_t transform = NewTransform();
    EXPECT_NE(profile, 0u);
    EXPECT_NE(transform, profile);
    EXPECT_EQ(engine.LiveProfiles(), 1u);
    EXPECT_EQ(engine.LiveTransforms(), 1u);

    // Creation already counts as one reference, so two more bring the profile to 3 and one more
    // brings the transform to 2.
    EXPECT_EQ(e.referenceProfile(profile), 0);
    EXPECT_EQ(e.referenceProfile(profile), 0);
    EXPECT_EQ(e.referenceTransform(transform), 0);
    EXPECT_EQ(engine.RefCount(profile), 3u);
    EXPECT_EQ(engine.RefCount(transform), 2u);
    EXPECT_EQ(engine.LiveHandles(), (std::map<uint32_t, uint32_t>{{profile, 3}, {transform, 2}}));

    // Three releases match the creation and the two added references. The transform's count must
    // still be 2 afterwards.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.unReferenceProfile(profile), 0);
    EXPECT_EQ(engine.RefCount(profile), 0u);
    EXPECT_EQ(engine.LiveProfiles(), 0u);
    EXPECT_EQ(engine.LiveHandles(), (std::map<uint32_t, uint32_t>{{transform, 2}}));

    // A freed handle is not revived by a new reference, and its number is not handed out again.
    EXPECT_EQ(e.referenceProfile(profile), kBref);
    EXPECT_EQ(engine.RefCount(profile), 0u);
    // The newest number so far belongs to the transform. Asking for a larger one shows that
    // numbering moves on across both kinds and does not fall back to the freed profile's number.
    const uint32_t next = NewProfile();
    EXPECT_GT(next, transform);
    EXPECT_EQ(engine.StaleReleases(), 0u);
}

// Runs the four reference procedures over bad handles. Each refusal must leave the live map as it
// was, and the stale counter may rise only for a release of a handle that was once live and of the
// right kind.
TEST_F(RecordingEngineTest, BadReferencesAnswerBrefAndChangeNothing) {
    const uint32_t liveProfile = NewProfile();
    const uint32_t liveTransform = NewTransform();
    struct Case {
        const char* what;
        uint32_t handle;
        TIZ_ReferenceProfileProc2 proc;  // all four reference procedures share this type
        bool stale;                      // an UnReference of a freed handle
    };
    // The freed handles are made while this array is being initialised, so their creations and
    // releases are over before the loop takes its first snapshot. The two live handles keep a
    // count of 1 throughout.
    const Case cases[] = {
        {"ReferenceProfile(0)", 0, e.referenceProfile, false},
        {"UnReferenceProfile(0)", 0, e.unReferenceProfile, false},
        {"ReferenceTransform(0)", 0, e.referenceTransform, false},
        {"UnReferenceTransform(0)", 0, e.unReferenceTransform, false},
        {"ReferenceProfile(unknown)", 999999, e.referenceProfile, false},
        {"UnReferenceTransform(unknown)", 999999, e.unReferenceTransform, false},
        {"ReferenceProfile(transform)", liveTransform, e.referenceProfile, false},
        {"UnReferenceProfile(transform)", liveTransform, e.unReferenceProfile, false},
        {"ReferenceTransform(profile)", liveProfile, e.referenceTransform, false},
        {"UnReferenceTransform(profile)", liveProfile, e.unReferenceTransform, false},
        {"ReferenceProfile(freed)", FreedProfile(), e.referenceProfile, false},
        {"UnReferenceProfile(freed)", FreedProfile(), e.unReferenceProfile, true},
        {"ReferenceTransform(freed)", FreedTransform(), e.referenceTransform, false},
        {"UnReferenceTransform(freed)", FreedTransform(), e.unReferenceTransform, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshots are taken per case because the stale counter adds up over the loop: it is 0
        // until the first stale case and 2 after the last.
        const auto before = engine.LiveHandles();
        const uint32_t staleBefore = engine.StaleReleases();
        EXPECT_EQ(c.proc(c.handle), kBref);
        EXPECT_EQ(engine.LiveHandles(), before);
        EXPECT_EQ(engine.StaleReleases(), staleBefore + (c.stale ? 1 : 0));
        EXPECT_EQ(LastCall().result, kBref);
        // Braces make a vector with the handle as its single element; parentheses would make a
        // vector of that many zeros.
        EXPECT_EQ(LastCall().args, std::vector<uint64_t>{c.handle});
    }
}

// Gives each creating procedure with handle inputs one that is freed, zero or of the wrong kind. A
// refusal must create nothing, leave the caller's output variable alone and still be logged.
TEST_F(RecordingEngineTest, CreatingCallsRefuseDeadOrWrongKindInputs) {
    const uint32_t profile = NewProfile();
    const uint32_t transform = NewTransform();
    const uint32_t deadProfile = FreedProfile();
    const uint32_t deadTransform = FreedTransform();
    const uint16_t solid[4] = {1, 2, 3, 0};
    using Create = std::function<int32_t(uint32_t*)>;
    const struct {
        const char* what;
        // The procedures differ in their parameters, so each case wraps its call in a function
        // that takes just the output pointer. The lambdas capture by reference and rely on the
        // handles above staying in scope.
        Create create;
    } cases[] = {
        {"colour transform from a dead source",
         [&](uint32_t* out) { return e.makeColorTransform(out, deadProfile, profile, 0, 0); }},
        {"colour transform to a transform",
         [&](uint32_t* out) { return e.makeColorTransform(out, profile, transform, 0, 0); }},
        {"concat of a dead second", [&](uint32_t* out) { return e.concatTransforms(out, transform, deadTransform); }},
        {"concat of a profile", [&](uint32_t* out) { return e.concatTransforms(out, profile, transform); }},
        {"merge with a dead mixer", [&](uint32_t* out) { return e.mergeTransforms(out, transform, deadTransform, 0); }},
        {"merge onto 0", [&](uint32_t* out) { return e.mergeTransforms(out, 0, transform, 0); }},
        {"mixer with a dead tint profile",
         [&](uint32_t* out) { return e.makeSpotMixerXYZ(out, solid, 0.5, deadProfile); }},
        {"mixer with a transform as tint profile",
         [&](uint32_t* out) { return e.makeSpotMixerXYZ(out, solid, 0.5, transform); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = engine.LiveHandles();
        // A value no creation here would produce, so that a write of 0 on failure would be noticed
        // as well as a write of a handle.
        uint32_t out = 0xdeadbeef;
        EXPECT_EQ(c.create(&out), kBref);
        EXPECT_EQ(out, 0xdeadbeefu);
        EXPECT_EQ(engine.LiveHandles(), before);
        // The first logged argument is the handle created, 0 if there is none. The caller's
        // variable still holds 0xdeadbeef at this point, so the log does not simply repeat its
        // content.
        EXPECT_EQ(LastCall().args.at(0), 0u);
    }
    // The inputs were left alone, and the good variants do create.
    EXPECT_EQ(engine.RefCount(profile), 1u);
    EXPECT_EQ(engine.RefCount(transform), 1u);
    uint32_t made = 0;
    // One profile may serve as both source and destination.
    EXPECT_EQ(e.makeColorTransform(&made, profile, profile, 0, 0), 0);
    EXPECT_EQ(engine.RefCount(made), 1u);
    // The old handle is passed by value and the new one is written through the pointer, so one
    // variable can be input and output. The overwritten handle is not released and stays live,
    // which the total below depends on.
    EXPECT_EQ(e.mergeTransforms(&made, transform, made, 0), 0);
    EXPECT_EQ(e.concatTransforms(&made, made, transform), 0);
    EXPECT_EQ(e.makeSpotMixerXYZ(&made, solid, 1.0, profile), 0);
    // The first transform plus the colour transform, the merge, the concatenation and the mixer
    // make 5; the freed transform does not count.
    EXPECT_EQ(engine.LiveTransforms(), 5u);
}

// Covers a null output pointer and a null input buffer, both of which must be refused before
// anything is created or written.
TEST_F(RecordingEngineTest, NullOutParameterIsRefused) {
    const uint8_t icc[4] = {};
    EXPECT_EQ(e.profileFromCode(nullptr, tav::kProfileCodeXYZ), RecordingEngine::kNullPointer);
    EXPECT_EQ(e.makeBufferProfile(nullptr, icc, 4), RecordingEngine::kNullPointer);
    EXPECT_EQ(e.makeNullWhiteXYZ(nullptr), RecordingEngine::kNullPointer);
    uint32_t out = 7;
    EXPECT_EQ(e.makeBufferProfile(&out, nullptr, 4), RecordingEngine::kNullPointer);
    // The tint profile is a fresh live one, so the null solid colour is the single reason left for
    // the refusal.
    EXPECT_EQ(e.makeSpotMixerXYZ(&out, nullptr, 0.5, NewProfile()), RecordingEngine::kNullPointer);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(engine.LiveTransforms(), 0u);
}

// A failure is armed for a method name and a call number, and fires once: the second
// MakeColorTransform fails while the first and third succeed. Failures armed for different methods
// wait independently of each other.
TEST_F(RecordingEngineTest, InjectedFailureHitsTheKthCallOfThatMethodOnly) {
    const uint32_t profile = NewProfile();
    engine.FailOnCall("MakeColorTransform", 2, int32_t(tav::FourCC("oops")));
    engine.FailOnCall("UnReferenceProfile", 1);

    uint32_t first = 0, second = 0xabcdu, third = 0;
    EXPECT_EQ(e.makeColorTransform(&first, profile, profile, 1, 0), 0);
    EXPECT_EQ(e.referenceProfile(profile), 0);  // other methods do not advance the count
    // Taken after the extra reference above, since that call changes the map legitimately.
    const auto before = engine.LiveHandles();
    EXPECT_EQ(e.makeColorTransform(&second, profile, profile, 1, 0), int32_t(tav::FourCC("oops")));
    EXPECT_EQ(second, 0xabcdu);
    EXPECT_EQ(engine.LiveHandles(), before);
    const EngineCall failed = LastCall();
    EXPECT_EQ(failed.method, "MakeColorTransform");
    EXPECT_EQ(failed.result, int32_t(tav::FourCC("oops")));
    // The output handle is logged as 0 because nothing was made, while the inputs are logged just
    // as in a successful call.
    EXPECT_EQ(failed.args, (std::vector<uint64_t>{0, profile, profile, 1, 0}));
    EXPECT_EQ(e.makeColorTransform(&third, profile, profile, 1, 0), 0);
    EXPECT_NE(third, 0u);

    // A failing release gives nothing back; the default result is kInjectedFailure.
    EXPECT_EQ(e.unReferenceProfile(profile), RecordingEngine::kInjectedFailure);
    // Creation and one ReferenceProfile give 2, and the failed release takes nothing off. The two
    // colour transforms made from this profile have not raised its count, so a transform holds no
    // reference on its inputs.
    EXPECT_EQ(engine.RefCount(profile), 2u);
    EXPECT_EQ(e.unReferenceProfile(profile), 0);
    EXPECT_EQ(engine.RefCount(profile), 1u);
}

// The other kind of injected failure counts calls across all methods, which lets a test break a
// sequence at any step without knowing which procedure runs there.
TEST_F(RecordingEngineTest, InjectedFailureOnAnyCallCountsEveryMethod) {
    const uint32_t transform = NewTransform();
    // Counting starts here, so the creation above is left out: ReferenceTransform is call 1, the
    // unimplemented procedure call 2 and ApplyTransform call 3.
    engine.FailOnAnyCall(3);
    EXPECT_EQ(e.referenceTransform(transform), 0);
    EXPECT_EQ(P<int32_t (*)()>(0)(), RecordingEngine::kUnimplemented);  // unimplemented calls count too
    uint8_t pixel[4] = {1, 2, 3, 4}, out[8] = {};
    EXPECT_EQ(e.applyTransform(transform, pixel, out, 1, tav::kPackingCMYK, tav::kPackingXYZ, 0),
              RecordingEngine::kInjectedFailure);
    // The output began as zeros and a successful echo would have written non-zero words, so all
    // zeros means the failing call wrote nothing.
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(LastCall().bytes, (std::vector<uint8_t>{1, 2, 3, 4}));  // the call is still logged in full
    // The same call now succeeds, so the failure was used up when it fired.
    EXPECT_EQ(e.applyTransform(transform, pixel, out, 1, tav::kPackingCMYK, tav::kPackingXYZ, 0), 0);

    // ClearFailures disarms both kinds.
    engine.FailOnAnyCall(1);
    // Both failures are armed for the very next call, so if either survived ClearFailures the
    // reference below would fail.
    engine.FailOnCall("ReferenceTransform", 1);
    engine.ClearFailures();
    EXPECT_EQ(e.referenceTransform(transform), 0);
    // Creation, the reference at the start of the test and the one just above.
    EXPECT_EQ(engine.RefCount(transform), 3u);
}

// Runs one chain of calls and compares the whole log with it. Handles are compared by the values
// returned at run time, so the test does not depend on how the engine numbers them.
TEST_F(RecordingEngineTest, LogHoldsArgumentsOutHandlesAndBytes) {
    // Six bytes are too few for an ICC profile header, yet the call succeeds: the engine records
    // the buffer without needing a valid profile.
    const uint8_t icc[6] = {0, 0, 3, 0x90, 'Y', 'R'};
    uint32_t xyz = 0, gray = 0, colour = 0, white = 0, mixer = 0, merged = 0, joined = 0;
    ASSERT_EQ(e.profileFromCode(&xyz, tav::kProfileCodeXYZ), 0);
    ASSERT_EQ(e.makeBufferProfile(&gray, icc, sizeof icc), 0);
    ASSERT_EQ(e.makeColorTransform(&colour, gray, xyz, 3, 0), 0);
    ASSERT_EQ(e.makeNullWhiteXYZ(&white), 0);
    const uint16_t solid[4] = {0x1234, 0x5678, 0x9abc, 0};
    ASSERT_EQ(e.makeSpotMixerXYZ(&mixer, solid, 0.25, gray), 0);
    ASSERT_EQ(e.mergeTransforms(&merged, white, mixer, 0), 0);
    ASSERT_EQ(e.concatTransforms(&joined, merged, colour), 0);
    ASSERT_EQ(e.referenceProfile(xyz), 0);
    ASSERT_EQ(e.unReferenceTransform(joined), 0);

    const auto calls = engine.Calls();
    // Seven creations, one reference and one release. This has to be an ASSERT because the loop
    // below indexes the expected list by the log's size.
    ASSERT_EQ(calls.size(), 9u);
    // Logged arguments start with the output handle, then follow the parameter order. Buffers and
    // the floating-point amount are kept in separate fields, so MakeBufferProfile lists just its
    // handle and size, and MakeSpotMixerXYZ just its handle and tint profile.
    const struct {
        const char* method;
        std::vector<uint64_t> args;
    } expected[] = {
        {"ProfileFromCode", {xyz, tav::kProfileCodeXYZ}},
        {"MakeBufferProfile", {gray, sizeof icc}},
        {"MakeColorTransform", {colour, gray, xyz, 3, 0}},
        {"MakeNullWhiteXYZ", {white}},
        {"MakeSpotMixerXYZ", {mixer, gray}},
        {"MergeTransforms", {merged, white, mixer, 0}},
        {"ConcatTransforms", {joined, merged, colour}},
        {"ReferenceProfile", {xyz}},
        {"UnReferenceTransform", {joined}},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(expected[i].method);
        EXPECT_EQ(calls[i].method, expected[i].method);
        EXPECT_EQ(calls[i].args, expected[i].args);
        EXPECT_EQ(calls[i].result, 0);
    }
    EXPECT_EQ(calls[1].bytes, std::vector<uint8_t>(icc, icc + sizeof icc));
    std::vector<uint8_t> solidBytes(8);
    // The log holds the 16-bit words as they lie in memory, so the expected bytes are copied the
    // same way and the test does not depend on byte order.
    std::memcpy(solidBytes.data(), solid, 8);
    EXPECT_EQ(calls[4].bytes, solidBytes);
    // 0.25 is exact in binary, so comparing for equality is sound.
    EXPECT_EQ(calls[4].real, 0.25);
    EXPECT_TRUE(calls[0].bytes.empty());
    EXPECT_EQ(std::set<uint32_t>({xyz, gray, colour, white, mixer, merged, joined}).size(), 7u);

    EXPECT_EQ(engine.CallNames().front(), "ProfileFromCode");
    engine.ClearCalls();
    EXPECT_TRUE(engine.Calls().empty());
    EXPECT_EQ(engine.LiveProfiles(), 2u);  // clearing the log keeps the handles
}

// ApplyGeneral is recorded but not carried out: it answers 0, both descriptors go into the log,
// source first, and the pixels they point to stay as they were.
TEST_F(RecordingEngineTest, ApplyGeneralLogsBothDescriptorsAndWritesNothing) {
    const uint32_t transform = NewTransform();
    uint8_t pixels[4] = {9, 9, 9, 9};
    EngineBufferDescriptor source{}, destination{};
    source.space = tav::kSpaceCMYK;
    source.channelCount = 1;
    source.header[0] = 1;
    source.header[1] = 1;
    source.header[2] = 8;
    TAVSetChannelAddress(source.channels[0], pixels);
    // The copy also takes over the channel address, so both descriptors point at the same pixels
    // and a write through the destination would show up there.
    destination = source;
    destination.space = tav::kSpaceRGB;
    // The descriptor declares one channel, so a mark in channel 63 shows that the whole structure
    // is logged and not just the channels in use.
    destination.channels[63].words[3] = 0x77;

    EXPECT_EQ(e.applyGeneral(transform, &source, &destination, 11, 22, 0), 0);
    const EngineCall call = LastCall();
    EXPECT_EQ(call.method, "ApplyGeneral");
    EXPECT_EQ(call.args, (std::vector<uint64_t>{transform, 11, 22, 0}));
    ASSERT_EQ(call.bytes.size(), 2 * sizeof(EngineBufferDescriptor));
    EXPECT_EQ(std::memcmp(call.bytes.data(), &source, sizeof source), 0);
    EXPECT_EQ(std::memcmp(call.bytes.data() + sizeof source, &destination, sizeof destination), 0);
    EXPECT_EQ(pixels[0], 9);

    EXPECT_EQ(e.applyGeneral(FreedTransform(), &source, &destination, 0, 0, 0), kBref);
    EXPECT_EQ(e.applyGeneral(NewProfile(), &source, &destination, 0, 0, 0), kBref);
    EXPECT_EQ(engine.RefCount(transform), 1u);
}

// Echo cases: one pixel per case unless the source holds more.
struct EchoCase {
    const char* what;
    uint32_t sourcePacking;
    uint32_t destPacking;
    std::vector<uint8_t> source;
    std::vector<uint8_t> expected;  // destination bytes as in memory
};

// Gives the words' bytes in the machine's own order, as the engine would leave them in a 16-bit
// destination.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}

// The echo makes results predictable: destination channels are filled from the source pixel's
// leading bytes, surplus source bytes are dropped and missing ones become 0. No colour conversion
// takes place.
TEST_F(RecordingEngineTest, ApplyTransformEchoesSourceBytes) {
    // For a 16-bit destination a byte v becomes v x 257, so 10 gives 2570 and 255 gives 65535, the
    // full range. A PXYZ source is read as raw bytes instead: on a little-endian machine 0x0201
    // and 0x0403 begin with 1, 2, 3, and those go into RGB.
    const EchoCase cases[] = {
        {"CMYK into PXYZ", tav::kPackingCMYK, tav::kPackingXYZ, {10, 20, 30, 255}, Words({2570, 5140, 7710, 65535})},
        {"gray into PXYZ", tav::kPackingGray, tav::kPackingXYZ, {0xff}, Words({0xffff, 0, 0, 0})},
        {"RGB into PXYZ", tav::kPackingRGB, tav::kPackingXYZ, {1, 2, 3}, Words({257, 514, 771, 0})},
        {"Lab into CMYK", tav::kPackingLab, tav::kPackingCMYK, {100, 128, 129}, {100, 128, 129, 0}},
        {"CMYK into gray", tav::kPackingCMYK, tav::kPackingGray, {9, 8, 7, 6}, {9}},
        {"PXYZ raw bytes into RGB", tav::kPackingXYZ, tav::kPackingRGB, Words({0x0201, 0x0403, 5, 6}), {1, 2, 3}},
        {"two gray pixels into RGB", tav::kPackingGray, tav::kPackingRGB, {5, 6}, {5, 0, 0, 6, 0, 0}},
    };
    const uint32_t transform = NewTransform();
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t sourceBytesPerPixel = c.sourcePacking == tav::kPackingXYZ ? 8
                                             : c.sourcePacking == tav::kPackingCMYK ? 4
                                             : c.sourcePacking == tav::kPackingGray ? 1
                                                                                    : 3;
        // The pixel count follows from the source size: two gray bytes are 2 pixels, four CMYK
        // bytes are 1. A new case must hold whole pixels, as the division drops any remainder.
        const uint32_t pixels = uint32_t(c.source.size()) / sourceBytesPerPixel;
        std::vector<uint8_t> out(c.expected.size() + 4, 0xee);  // guard bytes past the end
        EXPECT_EQ(e.applyTransform(transform, c.source.data(), out.data(), pixels, c.sourcePacking, c.destPacking, 0),
                  0);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), std::vector<uint8_t>(4, 0xee));
        const EngineCall call = LastCall();
        EXPECT_EQ(call.args, (std::vector<uint64_t>{transform, pixels, c.sourcePacking, c.destPacking, 0}));
        // The log holds the source bytes of all the pixels, not of the first alone.
        EXPECT_EQ(call.bytes, c.source);
    }
}

// Separates the two refusals, a bad handle and an unknown packing, and checks that neither touches
// the output.
TEST_F(RecordingEngineTest, ApplyTransformRefusesBadHandleOrPackingAndWritesNothing) {
    const uint32_t transform = NewTransform();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const struct {
        const char* what;
        uint32_t transform;
        uint32_t sourcePacking;
        uint32_t destPacking;
        int32_t result;
        // The amount logged depends on the source packing alone, even in a refused call: 4 bytes
        // for one CMYK pixel with a bad handle, 1 for gray with an unknown destination, and 0 when
        // the source packing is unknown and gives no pixel size.
        size_t loggedBytes;
    } cases[] = {
        {"freed transform", FreedTransform(), tav::kPackingCMYK, tav::kPackingXYZ, kBref, 4},
        {"a profile", NewProfile(), tav::kPackingCMYK, tav::kPackingXYZ, kBref, 4},
        {"upper-case Lab source", transform, tav::kSpaceLab, tav::kPackingXYZ, RecordingEngine::kBadPacking, 0},
        {"unknown destination", transform, tav::kPackingGray, 0, RecordingEngine::kBadPacking, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t out[8];
        std::memset(out, 0xee, sizeof out);
        EXPECT_EQ(e.applyTransform(c.transform, pixel, out, 1, c.sourcePacking, c.destPacking, 0), c.result);
        EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0xee; }));
        EXPECT_EQ(LastCall().bytes.size(), c.loggedBytes);
    }
    uint8_t out[8] = {};
    EXPECT_EQ(e.applyTransform(transform, nullptr, out, 1, tav::kPackingGray, tav::kPackingXYZ, 0),
              RecordingEngine::kNullPointer);
    // With zero pixels there is nothing to read or write, so null buffers are accepted here,
    // unlike in the one-pixel call above.
    EXPECT_EQ(e.applyTransform(transform, nullptr, nullptr, 0, tav::kPackingGray, tav::kPackingXYZ, 0), 0);
}

// Each slot needs its own address even where the behaviour is the same, because these procedures
// are called without arguments and must still log their own name.
TEST_F(RecordingEngineTest, UnimplementedProceduresAreDistinctAndAnswerUnim) {
    std::set<void*> addresses;
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) addresses.insert(RecordingEngine::Procedure(slot));
    EXPECT_EQ(addresses.size(), tiz::kMethodCount);
    EXPECT_FALSE(addresses.contains(nullptr));
    // One past the last slot gives null instead of reading beyond the table.
    EXPECT_EQ(RecordingEngine::Procedure(tiz::kMethodCount), nullptr);

    const std::set<unsigned> called = {tiz::kProfileFromCode.index,     tiz::kMakeBufferProfile.index,    tiz::kReferenceProfile.index,
                                       tiz::kUnReferenceProfile.index,  tiz::kMakeColorTransform.index,   tiz::kReferenceTransform.index,
                                       tiz::kUnReferenceTransform.index, tiz::kApplyTransform.index,      tiz::kApplyGeneral.index,
                                       tiz::kConcatTransforms.index,    tiz::kMergeTransforms.index,      tiz::kMakeSpotMixerXYZ.index,
                                       tiz::kMakeNullWhiteXYZ.index};
    // A set drops duplicates, so 13 entries also show that no two of these methods share a slot.
    ASSERT_EQ(called.size(), 13u);
    std::vector<std::string> expectedNames;
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        if (called.contains(slot)) continue;
        EXPECT_EQ(P<int32_t (*)()>(slot)(), RecordingEngine::kUnimplemented) << tiz::kMethods[slot].method;
        expectedNames.push_back(tiz::kMethods[slot].method);
    }
    EXPECT_EQ(expectedNames.size(), 102u);
    // Names are gathered in slot order and the engine is new, so this checks that each slot logs
    // its own method, once and in sequence.
    EXPECT_EQ(engine.CallNames(), expectedNames);
    EXPECT_EQ(engine.LiveHandles().size(), 0u);
}

// Uses no fixture because the fixture would already own an engine, and the first step needs none
// to exist.
TEST(RecordingEngineCurrent, ProceduresRouteToTheLatestEngine) {
    Engine e;
    uint32_t handle = 0;
    EXPECT_EQ(e.makeNullWhiteXYZ(&handle), RecordingEngine::kNoEngine);
    RecordingEngine outer;
    EXPECT_EQ(RecordingEngine::Current(), &outer);
    {
        RecordingEngine inner;
        EXPECT_EQ(RecordingEngine::Current(), &inner);
        EXPECT_EQ(e.makeNullWhiteXYZ(&handle), 0);
        EXPECT_EQ(inner.LiveTransforms(), 1u);
        EXPECT_EQ(inner.CallNames(), std::vector<std::string>{"MakeNullWhiteXYZ"});
    }
    EXPECT_TRUE(outer.Calls().empty());
    // Destroying the inner engine does not bring the outer one back: afterwards no engine is
    // current, although `outer` is still alive. Code that nests engines cannot go on using the
    // outer one.
    EXPECT_EQ(RecordingEngine::Current(), nullptr);
    // The handle came from the inner engine, but with no current engine the call is refused before
    // the handle matters.
    EXPECT_EQ(e.unReferenceTransform(handle), RecordingEngine::kNoEngine);
}

// Omitting procedures imitates a host that lacks them. The omissions are set before RegisterWith,
// and lookups for those names must then give null while the remaining slots give the engine's own
// addresses.
TEST(RecordingEngineBroker, RegistersAllButOmittedProcedures) {
    tavhost::TestBroker broker;
    RecordingEngine engine;
    engine.Omit("ProfileFromJPXLabParams");
    engine.Omit("ApplyGeneral");
    engine.RegisterWith(broker);

    std::set<std::string> registered;
    for (const auto& [method, procType] : broker.Procedures(tiz::kInterface)) registered.insert(method);
    EXPECT_EQ(registered.size(), tiz::kMethodCount - 2);
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        const TAVMethodName& name = tiz::kMethods[slot];
        // Slot 114 is the last of the 115 and belongs to ProfileFromJPXLabParams, the other
        // omitted method. It is written as a number, so it has to change if the table is
        // reordered.
        const bool omitted = slot == tiz::kApplyGeneral.index || slot == 114;
        SCOPED_TRACE(name.method);
        EXPECT_EQ(broker.Find(tiz::kInterface, name.method, name.procType),
                  omitted ? nullptr : RecordingEngine::Procedure(slot));
    }

    // A procedure found through the broker records into the engine.
    const auto profileFromCode =
        broker.FindAs<TIZ_ProfileFromCodeProc2>(tiz::kInterface, "ProfileFromCode", "TIZ_ProfileFromCodeProc2");
    ASSERT_NE(profileFromCode, nullptr);
    uint32_t profile = 0;
    EXPECT_EQ(profileFromCode(&profile, tav::kProfileCodeXYZ), 0);
    EXPECT_EQ(engine.RefCount(profile), 1u);
}

// Eight threads apply and reference one transform at once; every count and log entry must add up.
TEST_F(RecordingEngineTest, ConcurrentCallsKeepCountsAndLogConsistent) {
    const uint32_t transform = NewTransform();
    // Drops the entry for the creation above so that the total below covers the threads' calls
    // alone.
    engine.ClearCalls();
    constexpr int kThreads = 8, kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it while
        // earlier threads run; the rest is shared by reference and outlives them, as they are
        // joined below.
        threads.emplace_back([&, t] {
            EngineBufferDescriptor source{}, destination{};
            source.header[0] = uint32_t(t);
            for (int round = 0; round < kRounds; ++round) {
                // The creation reference is held throughout, so the count moves between 1 and 9
                // and the transform cannot be freed while another thread is applying it.
                EXPECT_EQ(e.referenceTransform(transform), 0);
                EXPECT_EQ(e.applyGeneral(transform, &source, &destination, uint32_t(t), uint32_t(round), 0), 0);
                EXPECT_EQ(e.unReferenceTransform(transform), 0);
                uint32_t profile = 0;
                EXPECT_EQ(e.profileFromCode(&profile, tav::kProfileCodeXYZ), 0);
                EXPECT_EQ(e.unReferenceProfile(profile), 0);
            }
        });
    }
    // All threads must have finished before the counts and the log are read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(engine.RefCount(transform), 1u);
    EXPECT_EQ(engine.LiveProfiles(), 0u);
    const auto calls = engine.Calls();
    // 8 threads x 500 rounds x 5 calls make 20000 entries; a smaller number would mean that
    // entries were lost when threads logged at once.
    EXPECT_EQ(calls.size(), size_t(kThreads) * kRounds * 5);
    std::set<uint32_t> profiles;
    for (const EngineCall& call : calls)
        if (call.method == "ProfileFromCode") profiles.insert(uint32_t(call.args[0]));
    // Each of the 4000 creations must have its own number, even though every profile is freed
    // straight after it is made.
    EXPECT_EQ(profiles.size(), size_t(kThreads) * kRounds);  // no number handed out twice
}

}  // namespace
