// A plug-in session on the recording engine, with builders for the objects a transform is
// made from, and the engine call sequence a build is expected to make.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/recording/recording_engine.h"
#include "support/plugin_session.h"
#include "tav/codes.h"
#include "tav/colour_engine.h"

namespace tavtest {

using tavhost::EngineCall;
using tavhost::RecordingEngine;

// One call as a line: method and integer arguments, then for ApplyTransform the source pixel
// bytes and for MakeSpotMixerXYZ the solid XYZ bytes and the solidity.
inline std::string Describe(const EngineCall& call) {
    std::string line = call.method;
    for (uint64_t arg : call.args) line += " " + std::to_string(arg);
    if (call.method == "ApplyTransform" || call.method == "MakeSpotMixerXYZ") {
        line += " [";
        for (uint8_t byte : call.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            line += hex;
        }
        line += "]";
    }
    if (call.method == "MakeSpotMixerXYZ") line += " s=" + std::to_string(call.real);
    return line;
}

inline std::vector<std::string> Describe(const std::vector<EngineCall>& calls) {
    std::vector<std::string> lines;
    for (const EngineCall& call : calls) lines.push_back(Describe(call));
    return lines;
}

// What one spot is expected to contribute to a build.
struct SpotPlan {
    uint32_t alternateProcess;   // engine profile of the spot's alternate space
    uint32_t packing;            // packing of its solid colour
    std::vector<uint8_t> solid;  // the solid colour bytes reaching ApplyTransform
    std::vector<uint8_t> xyz;    // the 8 bytes of the XYZ record reaching MakeSpotMixerXYZ
    double solidity;
};

struct BuildPlan {
    int32_t sourceType;
    uint32_t sourceProcess;  // type 2 only
    std::vector<SpotPlan> spots;
    uint32_t outputProcess;
    int32_t engineIntent;  // as the engine receives it
    uint32_t previous;     // transform the object held before, 0 for none
};

struct ExpectedCall {
    std::string line;
    bool checkedByMake;  // false: made inside a profile or spot colour copy, whose answer is not looked at
};

struct ExpectedBuild {
    std::vector<ExpectedCall> calls;
    uint32_t result;  // the handle of the finished transform
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const ExpectedCall& call : calls) lines.push_back(call.line);
        return lines;
    }
};

inline std::string Line(const std::string& method, const std::vector<uint64_t>& args,
                        const std::vector<uint8_t>* bytes = nullptr, const double* solidity = nullptr) {
    EngineCall call;
    call.method = method;
    call.args = args;
    if (bytes) call.bytes = *bytes;
    if (solidity) call.real = *solidity;
    return Describe(call);
}

// The build's engine calls in order; new handles are numbered from `next` on, as the recording
// engine hands them out.
inline ExpectedBuild ExpectBuild(const BuildPlan& plan, uint32_t next) {
    ExpectedBuild expected;
    auto& calls = expected.calls;
    const auto call = [&](const std::string& method, const std::vector<uint64_t>& args, bool checked = true,
                          const std::vector<uint8_t>* bytes = nullptr, const double* solidity = nullptr) {
        calls.push_back({Line(method, args, bytes, solidity), checked});
    };
    const uint32_t intent = uint32_t(plan.engineIntent);
    const uint32_t xyzProfile = next++;
    call("ProfileFromCode", {xyzProfile, tav::kProfileCodeXYZ});
    uint32_t accumulated = 0;
    if (plan.sourceType == tav::kProfileProcessSpot) {
        call("ReferenceProfile", {plan.sourceProcess});
        accumulated = next++;
        call("MakeColorTransform", {accumulated, plan.sourceProcess, xyzProfile, intent, 0});
        call("UnReferenceProfile", {plan.sourceProcess});
    } else {
        accumulated = next++;
        call("MakeNullWhiteXYZ", {accumulated});
    }
    const uint32_t gray = next++;
    call("MakeBufferProfile", {gray, 912});

    uint32_t previousAlternate = 0;
    for (const SpotPlan& spot : plan.spots) {
        const uint32_t p = spot.alternateProcess;
        // The working spot colour takes a copy of the spot, then the working profile a copy of
        // its alternate-space profile: each gives the earlier spot's reference back first.
        if (previousAlternate) call("UnReferenceProfile", {previousAlternate}, false);
        call("ReferenceProfile", {p}, false);
        if (previousAlternate) call("UnReferenceProfile", {previousAlternate}, false);
        call("ReferenceProfile", {p}, false);
        call("ReferenceProfile", {p});  // the alternate process profile for the build
        const uint32_t conversion = next++;
        call("MakeColorTransform", {conversion, p, xyzProfile, intent, 0});
        call("UnReferenceProfile", {p});
        call("ApplyTransform", {conversion, 1, spot.packing, tav::kPackingXYZ, 0}, true, &spot.solid);
        call("UnReferenceTransform", {conversion});
        const uint32_t mixer = next++;
        call("MakeSpotMixerXYZ", {mixer, gray}, true, &spot.xyz, &spot.solidity);
        const uint32_t merged = next++;
        call("MergeTransforms", {merged, accumulated, mixer, 0});
        call("UnReferenceTransform", {accumulated});
        call("UnReferenceTransform", {mixer});
        accumulated = merged;
        previousAlternate = p;
    }

    call("UnReferenceProfile", {gray});
    call("ReferenceProfile", {plan.outputProcess});
    const uint32_t toOutput = next++;
    call("MakeColorTransform", {toOutput, xyzProfile, plan.outputProcess, intent, 0});
    call("UnReferenceProfile", {plan.outputProcess});
    call("UnReferenceProfile", {xyzProfile});
    expected.result = next++;
    call("ConcatTransforms", {expected.result, accumulated, toOutput});
    call("UnReferenceTransform", {toOutput});
    call("UnReferenceTransform", {accumulated});
    if (plan.previous) call("UnReferenceTransform", {plan.previous});
    // The working profile, then the working spot colour, go away with the last spot's reference.
    if (previousAlternate) {
        call("UnReferenceProfile", {previousAlternate}, false);
        call("UnReferenceProfile", {previousAlternate}, false);
    }
    return expected;
}

// The PXYZ record the recording engine writes for a solid colour: byte j becomes word j x 257.
inline std::vector<uint8_t> EchoedXYZ(const std::vector<uint8_t>& solid) {
    uint16_t words[4] = {};
    for (size_t j = 0; j < solid.size() && j < 4; ++j) words[j] = uint16_t(solid[j] * 257u);
    std::vector<uint8_t> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

class TransformFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.RegisterWith(session_.Broker());
        ASSERT_EQ(session_.Start(), 1);
    }
    void TearDown() override { ReleaseAll(); }

    const tavhost::TavApi& Api() const { return session_.Api(); }
    RecordingEngine& Engine() { return engine_; }

    template <class Proc>
    static Proc EngineProc(TAVProcedureSlot<Proc> slot) {
        return RecordingEngine::ProcedureAs(slot);
    }

    // An engine profile the host makes; the host keeps its reference until ReleaseAll.
    uint32_t HostProfile(uint32_t code) {
        uint32_t handle = 0;
        EXPECT_EQ(EngineProc(tiz::kProfileFromCode)(&handle, code), 0);
        hostProfiles_.push_back(handle);
        return handle;
    }

    // The number the engine's next creating call will hand out.
    uint32_t NextHandle() {
        uint32_t probe = 0;
        EXPECT_EQ(EngineProc(tiz::kProfileFromCode)(&probe, tav::FourCC("prob")), 0);
        EXPECT_EQ(EngineProc(tiz::kUnReferenceProfile)(probe), 0);
        return probe + 1;
    }

    // A composite profile of a type, with a process profile for types 1 and 2.
    void* Profile(int32_t type, uint32_t process) {
        void* profile = Track(Api().NewProfile(), Api().DeleteProfile);
        Api().ProfileSetType(profile, type);
        if (type == tav::kProfileProcess || type == tav::kProfileProcessSpot) {
            EXPECT_EQ(Api().ProfileSetProcessProfileData(profile, process), 0u);
        }
        return profile;
    }

    // A spot colour whose alternate space has `alternateProcess` as its engine profile and whose
    // tint ramp runs to the given solid colour.
    void* Spot(uint32_t space, const std::vector<float>& components, double solidity, uint32_t alternateProcess) {
        void* spot = Track(Api().NewSpotColor(), Api().DeleteSpotColor);
        Api().SpotSetName(spot, "Spot", nullptr);
        void* alternate = Api().NewProfile();
        Api().ProfileSetType(alternate, tav::kProfileProcess);
        EXPECT_EQ(Api().ProfileSetProcessProfileData(alternate, alternateProcess), 0u);
        Api().SpotSetAlternateSpaceProfile(spot, alternate);
        Api().DeleteProfile(alternate);
        Api().SpotSetSolidity(spot, solidity);
        Api().SpotSetAltSpaceAndColors(spot, space, components.data());
        return spot;
    }

    // A source profile of type 2 (with a process profile) or 3 holding copies of the spots.
    void* Source(int32_t type, uint32_t process, std::vector<void*> spots) {
        void* source = Profile(type, process);
        const int32_t processAndSpot = 1;
        EXPECT_EQ(Api().ProfileMake(source, &processAndSpot, spots.data(), uint32_t(spots.size())), 0u);
        return source;
    }

    void* Transform() { return Track(Api().NewTransform(), Api().DeleteTransform); }

    // The transform an object holds, read through GetData and given back at once.
    uint32_t Held(void* transform) {
        uint32_t handle = 0;
        if (Api().TransformGetData(transform, &handle) == 0) {
            EXPECT_EQ(EngineProc(tiz::kUnReferenceTransform)(handle), 0);
        }
        return handle;
    }

    // Deletes every object made here, newest first, then gives back the host's engine profiles.
    void ReleaseAll() {
        for (auto it = cleanups_.rbegin(); it != cleanups_.rend(); ++it) (*it)();
        cleanups_.clear();
        for (uint32_t handle : hostProfiles_) EngineProc(tiz::kUnReferenceProfile)(handle);
        hostProfiles_.clear();
    }

private:
    void* Track(void* object, void (*destroy)(void*)) {
        EXPECT_NE(object, nullptr);
        cleanups_.push_back([object, destroy] { destroy(object); });
        return object;
    }

    // Declared first so that it outlives the plug-in.
    RecordingEngine engine_;
    PluginSession session_;
    std::vector<std::function<void()>> cleanups_;
    std::vector<uint32_t> hostProfiles_;
};

}  // namespace tavtest
