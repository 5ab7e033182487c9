// The engine keeps its last refusal per thread: which procedure refused, with which code and
// why, so a host can tell the reason that a plug-in's own result code leaves out.
#include <cstring>
#include <string>
#include <thread>

#include "lcms_engine/engine_fixture.h"

namespace lcmstest {
namespace {

using tavhost::EngineRefusal;
using tavhost::LcmsEngine;

// Each test provokes a refusal through the engine's procedures and then reads the record back
// through LcmsEngine's static calls, which take no engine or handle. A later refusal replaces the
// record, a success leaves it standing and ClearLastRefusal empties it, so a test reads it before
// provoking the next one.
class LastRefusalTest : public LcmsEngineTest {
protected:
    // The tests share one thread, so a refusal from an earlier test would still be on record and
    // break the check that nothing has been refused yet.
    void SetUp() override { LcmsEngine::ClearLastRefusal(); }

    // The method pointer is null while nothing is recorded, and a std::string must not be built
    // from null; an empty result therefore means no refusal.
    static std::string Method() {
        const EngineRefusal last = LcmsEngine::LastRefusal();
        return last.method ? last.method : "";
    }
    static std::string Reason() {
        const EngineRefusal last = LcmsEngine::LastRefusal();
        return last.reason ? last.reason : "";
    }
};

TEST_F(LastRefusalTest, NamesTheProcedureItsCodeAndWhy) {
    uint32_t handle = 0;
    EXPECT_EQ(LcmsEngine::LastRefusal().method, nullptr) << "nothing refused yet";

    ASSERT_EQ(tiz.profileFromCode(&handle, tav::FourCC("nope")), tavhost::lcms_result::kBadCode);
    EXPECT_EQ(Method(), "ProfileFromCode");
    EXPECT_EQ(LcmsEngine::LastRefusal().code, tavhost::lcms_result::kBadCode);
    EXPECT_NE(Reason().find("profile code"), std::string::npos) << Reason();

    // Longer than the 128-byte ICC header but without a valid one, so the content is refused and
    // not the length.
    const uint8_t garbage[200] = {1, 2, 3};
    ASSERT_EQ(tiz.makeBufferProfile(&handle, garbage, sizeof garbage), tavhost::lcms_result::kBadProfile);
    EXPECT_EQ(Method(), "MakeBufferProfile");
    EXPECT_NE(Reason().find("cannot open"), std::string::npos) << Reason();

    // Both profiles are valid, which leaves intent 9, outside ICC's 0 to 3, as the only ground for
    // refusal.
    const uint32_t press = PressProfile();
    const uint32_t xyz = Profile(tavhost::kLcmsProfileXYZ);
    ASSERT_EQ(tiz.makeColorTransform(&handle, press, xyz, 9, 0), tavhost::lcms_result::kBadIntent);
    EXPECT_EQ(Method(), "MakeColorTransform");
    EXPECT_NE(Reason().find("intent"), std::string::npos) << Reason();
    // Still the initial 0: none of the three refused calls left a handle behind.
    EXPECT_EQ(handle, 0u);
}

TEST_F(LastRefusalTest, ACodeWithoutASentenceOfItsOwnStillSaysWhatItMeans) {
    ASSERT_EQ(tiz.referenceTransform(0), tavhost::lcms_result::kBadReference);
    EXPECT_EQ(Method(), "ReferenceTransform");
    EXPECT_NE(Reason().find("handle"), std::string::npos) << Reason();
}

TEST_F(LastRefusalTest, SuccessKeepsItAndEachThreadHasItsOwn) {
    uint32_t handle = 0;
    ASSERT_EQ(tiz.profileFromCode(&handle, tav::FourCC("nope")), tavhost::lcms_result::kBadCode);
    Profile(tavhost::kLcmsProfileLab);  // a call that succeeds
    EXPECT_EQ(Method(), "ProfileFromCode");

    // Starts as neither an empty string nor a method name, so the check below also fails if the
    // thread never wrote its result.
    std::string seenElsewhere = "unset";
    std::thread other([&] {
        const EngineRefusal last = LcmsEngine::LastRefusal();
        seenElsewhere = last.method ? last.method : "";
    });
    // The join must come before the string is read, as the other thread writes it without a lock.
    other.join();
    EXPECT_EQ(seenElsewhere, "") << "another thread's refusal leaked across";

    LcmsEngine::ClearLastRefusal();
    EXPECT_EQ(LcmsEngine::LastRefusal().method, nullptr);
}

}  // namespace
}  // namespace lcmstest
