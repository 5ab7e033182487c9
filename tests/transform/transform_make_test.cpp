// Building the overprint transform through the loaded plug-in, on the recording engine: the
// engine calls and their arguments, the intent mapping, refusals, failure at every engine
// call, rebuilding, GetData and DeleteTransform.
#include <functional>
#include <map>

#include "transform_fixture.h"

namespace tavtest {
namespace {

using tav::FourCC;

constexpr uint32_t kEngn = tav::kResultEngn;

class TransformMakeTest : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        sourceProcess_ = HostProfile(FourCC("proc"));
        outputProcess_ = HostProfile(FourCC("outp"));
        output_ = Profile(tav::kProfileProcess, outputProcess_);
    }

    uint32_t Make(void* transform, void* source, int32_t intent = 0) {
        return Api().TransformMake(transform, source, output_, intent, 0, 0);
    }

    // A type 2 source with two spots, CMYK and GRAY, and the plan of a build from it.
    void* TwoSpotSource(BuildPlan& plan) {
        const uint32_t cmykProcess = HostProfile(FourCC("cmyk"));
        const uint32_t grayProcess = HostProfile(FourCC("gray"));
        void* cmyk = Spot(tav::kSpaceCMYK, {1.0f, 0.5f, 0.0f, 0.25f}, 0.25, cmykProcess);
        void* gray = Spot(tav::kSpaceGray, {0.5f}, 0.75, grayProcess);
        const std::vector<uint8_t> cmykSolid = {255, 128, 0, 64};
        const std::vector<uint8_t> graySolid = {128};
        plan = BuildPlan{tav::kProfileProcessSpot, sourceProcess_,
                         {{cmykProcess, tav::kPackingCMYK, cmykSolid, EchoedXYZ(cmykSolid), 0.25},
                          {grayProcess, tav::kPackingGray, graySolid, EchoedXYZ(graySolid), 0.75}},
                         outputProcess_, 0, 0};
        return Source(tav::kProfileProcessSpot, sourceProcess_, {cmyk, gray});
    }

    uint32_t sourceProcess_ = 0;
    uint32_t outputProcess_ = 0;
    void* output_ = nullptr;
};

TEST_F(TransformMakeTest, BuildsWithoutSpotsFromProcessOrFromWhite) {
    for (int32_t type : {tav::kProfileProcessSpot, tav::kProfileSpot}) {
        SCOPED_TRACE(type);
        void* source = Source(type, sourceProcess_, {});
        void* transform = Transform();
        const ExpectedBuild expected =
            ExpectBuild(BuildPlan{type, sourceProcess_, {}, outputProcess_, 0, 0}, NextHandle());
        Engine().ClearCalls();

        ASSERT_EQ(Make(transform, source), 0u);
        EXPECT_EQ(Describe(Engine().Calls()), expected.Lines());
        EXPECT_EQ(Held(transform), expected.result);
        EXPECT_EQ(Engine().RefCount(expected.result), 1u);
    }
}

// Three spots in three alternate spaces: each solid colour is entry 255 of its tint ramp,
// packed for its space; the XYZ record the engine wrote reaches the mixer with the spot's
// solidity; the mixers are merged in list order onto the accumulated transform.
TEST_F(TransformMakeTest, MergesThreeSpotsInListOrderWithTheirSolidColours) {
    const uint32_t cmykProcess = HostProfile(FourCC("cmyk"));
    const uint32_t grayProcess = HostProfile(FourCC("gray"));
    const uint32_t labProcess = HostProfile(FourCC("lab "));
    void* cmyk = Spot(tav::kSpaceCMYK, {1.0f, 0.5f, 0.0f, 0.25f}, 0.25, cmykProcess);
    void* gray = Spot(tav::kSpaceGray, {0.5f}, 0.5, grayProcess);
    void* lab = Spot(tav::kSpaceLab, {50.0f, -128.0f, 127.0f}, 1.0, labProcess);
    void* source = Source(tav::kProfileProcessSpot, sourceProcess_, {cmyk, gray, lab});
    void* transform = Transform();

    const std::vector<uint8_t> cmykSolid = {255, 128, 0, 64};
    const std::vector<uint8_t> graySolid = {128};
    const std::vector<uint8_t> labSolid = {128, 0, 255};
    const BuildPlan plan{tav::kProfileProcessSpot,
                         sourceProcess_,
                         {{cmykProcess, tav::kPackingCMYK, cmykSolid, EchoedXYZ(cmykSolid), 0.25},
                          {grayProcess, tav::kPackingGray, graySolid, EchoedXYZ(graySolid), 0.5},
                          {labProcess, tav::kPackingLab, labSolid, EchoedXYZ(labSolid), 1.0}},
                         outputProcess_,
                         2,
                         0};
    const ExpectedBuild expected = ExpectBuild(plan, NextHandle());
    Engine().ClearCalls();

    ASSERT_EQ(Make(transform, source, 2), 0u);
    EXPECT_EQ(Describe(Engine().Calls()), expected.Lines());
    EXPECT_EQ(Held(transform), expected.result);
}

// The solid colour is byte n x 255 + j of the spot's table, n the channels of its alternate
// space; bytes that the table did not write read as zero.
TEST_F(TransformMakeTest, ReadsTheSolidColourOnlyFromWhatTheTableWrote) {
    struct Case {
        const char* name;
        uint32_t rampSpace;
        std::vector<float> components;
        std::function<void(void* spot)> adjust;
        uint32_t packing;
        std::vector<uint8_t> solid;
    };
    const auto alternateSpace = [&](uint32_t space) {
        return [this, space](void* spot) { Api().SpotSetAlternateSpace(spot, space); };
    };
    const Case cases[] = {
        // Byte 255 of a CMYK ramp is channel 3 of entry 63: trunc(0.5 + 63 x 0.25).
        {"CMYK ramp read as GRAY", tav::kSpaceCMYK, {1, 0.5f, 0, 0.25f}, alternateSpace(tav::kSpaceGray),
         tav::kPackingGray, {16}},
        // Entry 255 of a CMYK spot lies at 1020..1023, past the 256 bytes a GRAY ramp holds.
        {"GRAY ramp read as CMYK", tav::kSpaceGray, {0.5f}, alternateSpace(tav::kSpaceCMYK), tav::kPackingCMYK,
         {0, 0, 0, 0}},
        // No channels: nothing is read; the engine is handed three zero bytes as "lab ".
        {"unknown alternate space", tav::kSpaceGray, {0.5f}, alternateSpace(FourCC("what")), tav::kPackingLab,
         {0, 0, 0}},
        // A GRAY table without data replaces the ramp.
        {"table without data", tav::kSpaceGray, {0.5f},
         [this](void* spot) {
             void* table = Api().NewTable();
             Api().TableSetBaseSpace(table, tav::kSpaceGray);
             Api().SpotSetIndexTable(spot, table);
             Api().DeleteTable(table);
         },
         tav::kPackingGray, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* spot = Spot(c.rampSpace, c.components, 0.5, HostProfile(FourCC("altp")));
        c.adjust(spot);
        void* source = Source(tav::kProfileSpot, 0, {spot});
        Engine().ClearCalls();
        ASSERT_EQ(Make(Transform(), source), 0u);
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> applied;
        for (const EngineCall& call : Engine().Calls()) {
            if (call.method == "ApplyTransform") applied.emplace_back(call.args[2], call.bytes);
        }
        EXPECT_EQ(applied, (std::vector<std::pair<uint64_t, std::vector<uint8_t>>>{{c.packing, c.solid}}));
    }
}

TEST_F(TransformMakeTest, MapsTheIntentForEveryColourTransform) {
    const uint32_t grayProcess = HostProfile(FourCC("gray"));
    void* source = Source(tav::kProfileProcessSpot, sourceProcess_, {Spot(tav::kSpaceGray, {0.5f}, 1, grayProcess)});
    const std::pair<int32_t, uint64_t> intents[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {1000, 0}};
    for (const auto& [intent, expected] : intents) {
        SCOPED_TRACE(intent);
        Engine().ClearCalls();
        ASSERT_EQ(Make(Transform(), source, intent), 0u);
        std::vector<uint64_t> received;
        for (const EngineCall& call : Engine().Calls()) {
            if (call.method == "MakeColorTransform") received.push_back(call.args[3]);
        }
        EXPECT_EQ(received, std::vector<uint64_t>(3, expected));  // process, spot, output
    }
}

TEST_F(TransformMakeTest, RefusesSourcesWithoutSpotInksBeforeAnyEngineCall) {
    void* transform = Transform();
    void* first = Source(tav::kProfileSpot, 0, {});
    ASSERT_EQ(Make(transform, first), 0u);
    const uint32_t held = Held(transform);

    for (int32_t type : {0, tav::kProfileProcess, 4, -1}) {
        SCOPED_TRACE(type);
        void* source = Profile(type, sourceProcess_);
        Engine().ClearCalls();
        EXPECT_EQ(Make(transform, source), tav::kResultIpft);
        EXPECT_TRUE(Engine().Calls().empty());
        EXPECT_EQ(Held(transform), held);
    }
}

TEST_F(TransformMakeTest, OutputWithoutProcessProfileFailsAndKeepsTheEarlierTransform) {
    void* source = Source(tav::kProfileSpot, 0, {});
    void* transform = Transform();
    ASSERT_EQ(Make(transform, source), 0u);
    const uint32_t held = Held(transform);
    const auto before = Engine().LiveHandles();

    void* spotOutput = Profile(tav::kProfileSpot, 0);
    EXPECT_EQ(Api().TransformMake(transform, source, spotOutput, 0, 0, 0), kEngn);
    EXPECT_EQ(Held(transform), held);
    EXPECT_EQ(Engine().LiveHandles(), before);
    EXPECT_EQ(Engine().StaleReleases(), 0u);
}

TEST_F(TransformMakeTest, RebuildingHoldsOneReferenceAndGivesTheFirstBack) {
    void* source = Source(tav::kProfileProcessSpot, sourceProcess_, {});
    void* transform = Transform();
    ASSERT_EQ(Make(transform, source), 0u);
    const uint32_t first = Held(transform);
    const size_t transformsAfterFirst = Engine().LiveTransforms();

    ASSERT_EQ(Make(transform, source), 0u);
    const uint32_t second = Held(transform);
    EXPECT_NE(second, first);
    EXPECT_EQ(Engine().RefCount(first), 0u);
    EXPECT_EQ(Engine().RefCount(second), 1u);
    EXPECT_EQ(Engine().LiveTransforms(), transformsAfterFirst);
}

// One run per engine call of a two-spot rebuild, that call failing; each run on objects of its
// own. A call that the build checks ends it with "engn": the object keeps its earlier
// transform, every reference the build took is given back once, and nothing but give-backs
// follows the failure. Calls made inside the copies of profiles and spot colours have answers
// that nobody looks at; the build then fails the same clean way or succeeds. Either way no
// reference is given back twice and none is left over.
TEST_F(TransformMakeTest, FailureAtAnyEngineCallGivesEveryReferenceBackOnce) {
    // A clean rebuild first: the sequence the runs below fail call by call.
    std::vector<ExpectedCall> sequence;
    {
        BuildPlan plan;
        void* source = TwoSpotSource(plan);
        void* transform = Transform();
        ASSERT_EQ(Make(transform, source), 0u);
        plan.previous = Held(transform);
        const ExpectedBuild expected = ExpectBuild(plan, NextHandle());
        Engine().ClearCalls();
        ASSERT_EQ(Make(transform, source), 0u);
        ASSERT_EQ(Describe(Engine().Calls()), expected.Lines());
        sequence = expected.calls;
    }

    for (size_t k = 1; k <= sequence.size(); ++k) {
        const ExpectedCall& failing = sequence[k - 1];
        SCOPED_TRACE("failing call " + std::to_string(k) + ": " + failing.line);
        BuildPlan plan;
        void* source = TwoSpotSource(plan);
        void* transform = Transform();
        ASSERT_EQ(Make(transform, source), 0u);
        const uint32_t held = Held(transform);
        const auto before = Engine().LiveHandles();
        const uint32_t staleBefore = Engine().StaleReleases();
        Engine().ClearCalls();
        Engine().FailOnAnyCall(uint32_t(k));
        const uint32_t result = Make(transform, source);
        Engine().ClearFailures();
        const auto calls = Engine().Calls();
        ASSERT_GE(calls.size(), k);
        const EngineCall& failed = calls[k - 1];
        ASSERT_EQ(failed.result, RecordingEngine::kInjectedFailure);
        EXPECT_EQ(failed.method, failing.line.substr(0, failing.line.find(' ')));
        EXPECT_EQ(Engine().StaleReleases(), staleBefore);

        // Afterwards the engine counts what it counted before, but for the object's transform
        // when the build succeeded and for a refused give-back, which the build does not retry.
        auto expected = before;
        if (failed.method.rfind("UnReference", 0) == 0 && failed.args[0] != held) ++expected[uint32_t(failed.args[0])];
        if (result == 0) {
            EXPECT_FALSE(failing.checkedByMake) << "a failing checked call went unnoticed";
            expected.erase(held);
            expected[Held(transform)] = 1;
        } else {
            EXPECT_EQ(result, kEngn);
            EXPECT_EQ(Held(transform), held);
        }
        EXPECT_EQ(Engine().LiveHandles(), expected);
        if (result != 0 && failing.checkedByMake) {
            for (size_t later = k; later < calls.size(); ++later) {
                EXPECT_EQ(calls[later].method.rfind("UnReference", 0), 0u) << Describe(calls[later]);
            }
        }
    }
}

TEST_F(TransformMakeTest, GetDataHandsOutAReferenceOfTheCallersOwn) {
    void* transform = Transform();
    uint32_t handle = 12345;
    // Nothing held: 0 is written and the engine refuses a reference on it.
    Engine().ClearCalls();
    EXPECT_EQ(Api().TransformGetData(transform, &handle), kEngn);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(Describe(Engine().Calls()), std::vector<std::string>{"ReferenceTransform 0"});

    ASSERT_EQ(Make(transform, Source(tav::kProfileSpot, 0, {})), 0u);
    const uint32_t held = Held(transform);
    EXPECT_EQ(Api().TransformGetData(transform, &handle), 0u);
    EXPECT_EQ(handle, held);
    EXPECT_EQ(Engine().RefCount(held), 2u);

    // A refused reference still writes the handle.
    Engine().FailOnCall("ReferenceTransform", 1);
    uint32_t refused = 0;
    EXPECT_EQ(Api().TransformGetData(transform, &refused), kEngn);
    EXPECT_EQ(refused, held);
    EXPECT_EQ(Engine().RefCount(held), 2u);

    // The caller's reference outlives the object and its rebuilds.
    ASSERT_EQ(Make(transform, Source(tav::kProfileSpot, 0, {})), 0u);
    EXPECT_EQ(Engine().RefCount(held), 1u);
    EXPECT_EQ(EngineProc(tiz::kUnReferenceTransform)(handle), 0);
    EXPECT_EQ(Engine().RefCount(held), 0u);
}

TEST_F(TransformMakeTest, DeleteTransformGivesTheHeldReferenceBack) {
    Engine().ClearCalls();
    Api().DeleteTransform(nullptr);
    Api().DeleteTransform(Api().NewTransform());  // holds nothing
    EXPECT_TRUE(Engine().Calls().empty());

    void* transform = Api().NewTransform();
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(Make(transform, Source(tav::kProfileSpot, 0, {})), 0u);
    const uint32_t held = Held(transform);
    Engine().ClearCalls();
    Api().DeleteTransform(transform);
    EXPECT_EQ(Describe(Engine().Calls()), std::vector<std::string>{"UnReferenceTransform " + std::to_string(held)});
    EXPECT_EQ(Engine().RefCount(held), 0u);
}

// An engine that cannot be started shows as an exception out of Make, before any reference is taken.
TEST(TransformMakeWithoutEngineTest, MakeRaisesWhenTheEngineCannotStart) {
    RecordingEngine engine;
    engine.Omit("ProfileFromJPXLabParams");
    PluginSession session;
    engine.RegisterWith(session.Broker());
    ASSERT_EQ(session.Start(), 1);
    const auto& api = session.Api();
    void* source = api.NewProfile();
    void* output = api.NewProfile();
    void* transform = api.NewTransform();
    api.ProfileSetType(source, tav::kProfileSpot);
    api.ProfileSetType(output, tav::kProfileSpot);
    EXPECT_THROW(api.TransformMake(transform, source, output, 0, 0, 0), std::exception);
    EXPECT_TRUE(engine.Calls().empty());
    api.DeleteTransform(transform);
    api.DeleteProfile(output);
    api.DeleteProfile(source);
}

// The typical run: a source with process and spot inks, an output profile, a transform made
// and applied, and everything deleted again with no engine reference left over.
TEST(TransformTypicalRunTest, LeavesNoReferenceBehind) {
    RecordingEngine engine;
    PluginSession session;
    engine.RegisterWith(session.Broker());
    ASSERT_EQ(session.Start(), 1);
    const auto& api = session.Api();
    const auto makeProfile = RecordingEngine::ProcedureAs(tiz::kProfileFromCode);
    const auto unReference = RecordingEngine::ProcedureAs(tiz::kUnReferenceProfile);
    uint32_t process = 0, output = 0, alternates[2] = {};
    ASSERT_EQ(makeProfile(&process, FourCC("cmyk")), 0);
    ASSERT_EQ(makeProfile(&output, FourCC("rgb ")), 0);
    ASSERT_EQ(makeProfile(&alternates[0], FourCC("lab ")), 0);
    ASSERT_EQ(makeProfile(&alternates[1], FourCC("cmyk")), 0);

    void* source = api.NewProfile();
    api.ProfileSetType(source, tav::kProfileProcessSpot);
    ASSERT_EQ(api.ProfileSetProcessProfileData(source, process), 0u);
    void* spots[2] = {};
    const float lab[3] = {60, 40, -20};
    const float cmyk[4] = {0, 1, 1, 0};
    const float* components[2] = {lab, cmyk};
    const uint32_t spaces[2] = {tav::kSpaceLab, tav::kSpaceCMYK};
    for (int i = 0; i < 2; ++i) {
        spots[i] = api.NewSpotColor();
        api.SpotSetName(spots[i], i == 0 ? "Violet" : "Red", nullptr);
        void* alternate = api.NewProfile();
        api.ProfileSetType(alternate, tav::kProfileProcess);
        ASSERT_EQ(api.ProfileSetProcessProfileData(alternate, alternates[i]), 0u);
        api.SpotSetAlternateSpaceProfile(spots[i], alternate);
        api.DeleteProfile(alternate);
        api.SpotSetSolidity(spots[i], 0.5);
        api.SpotSetAltSpaceAndColors(spots[i], spaces[i], components[i]);
    }
    const int32_t processAndSpot = 1;
    ASSERT_EQ(api.ProfileMake(source, &processAndSpot, spots, 2), 0u);
    void* outputProfile = api.NewProfile();
    api.ProfileSetType(outputProfile, tav::kProfileProcess);
    ASSERT_EQ(api.ProfileSetProcessProfileData(outputProfile, output), 0u);

    void* transform = api.NewTransform();
    ASSERT_EQ(api.TransformMake(transform, source, outputProfile, 1, 0, 0), 0u);
    TAVBufferDescriptorWith<6> in{};   // 4 process + 2 spot channels
    TAVBufferDescriptorWith<3> out{};  // RGB
    in.head = {tav::kSpaceCMYK, 6, {0, 0, 8, 0}};
    out.head = {tav::kSpaceRGB, 3, {0, 0, 8, 0}};
    EXPECT_EQ(api.TransformApply(transform, &in.head, &out.head, 0, 0, 0, 0), 0u);

    api.DeleteTransform(transform);
    api.DeleteProfile(outputProfile);
    api.DeleteProfile(source);
    for (void* spot : spots) api.DeleteSpotColor(spot);
    for (uint32_t handle : {process, output, alternates[0], alternates[1]}) EXPECT_EQ(unReference(handle), 0);
    EXPECT_EQ(engine.LiveHandles(), (std::map<uint32_t, uint32_t>{}));
    EXPECT_EQ(engine.StaleReleases(), 0u);
}

}  // namespace
}  // namespace tavtest
