// A loaded, started plug-in with the recording colour engine registered on its broker, and
// the helpers the model tests share: engine profiles made on the host side, the engine
// lookups the plug-in made, and exceptions caught from provided procedures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/recording/recording_engine.h"
#include "support/plugin_session.h"
#include "tav/colour_engine.h"
#include "tav/tav.h"

namespace modeltest {

// What a call let out, if anything.
struct Escaped {
    bool thrown = false;
    std::string type;  // mangled name of the dynamic type
    std::string what;
    bool IsCKEBError() const { return thrown && type.find("CKEBError") != std::string::npos; }
    bool IsDOZException() const { return thrown && type.find("DOZException") != std::string::npos; }
    bool IsBadAlloc() const { return thrown && type.find("bad_alloc") != std::string::npos; }
};

template <class Call>
Escaped EscapedFrom(Call&& call) {
    Escaped escaped;
    try {
        call();
    } catch (const std::exception& e) {
        escaped.thrown = true;
        escaped.type = typeid(e).name();
        escaped.what = e.what();
    }
    return escaped;
}

// A host object that deletes itself through the plug-in's Delete procedure.
using Owned = std::unique_ptr<void, void (*)(void*)>;

// A session whose broker also serves the recording engine. `omitted` engine procedures are
// left out of the registration.
class ModelSession {
public:
    explicit ModelSession(const std::vector<std::string>& omitted = {}) {
        for (const auto& method : omitted) engine_.Omit(method);
        engine_.RegisterWith(session_.Broker());
    }

    // Starts the plug-in and clears both logs, so that tests see only what they cause.
    bool Start() {
        const bool started = session_.Start() == 1;
        session_.Broker().ClearLog();
        engine_.ClearCalls();
        return started;
    }

    const tavhost::TavApi& Api() const { return session_.Api(); }
    tavhost::TestBroker& Broker() { return session_.Broker(); }
    tavhost::RecordingEngine& Engine() { return engine_; }
    tavtest::PluginSession& Session() { return session_; }

    Owned NewTable() { return Owned(Api().NewTable(), Api().DeleteTable); }
    Owned NewSpotColor() { return Owned(Api().NewSpotColor(), Api().DeleteSpotColor); }
    Owned CopySpotColor(void* spot) { return Owned(Api().CopySpotColor(spot), Api().DeleteSpotColor); }
    Owned NewProfile() { return Owned(Api().NewProfile(), Api().DeleteProfile); }
    Owned NewProfile(int32_t type) {
        Owned profile = NewProfile();
        Api().ProfileSetType(profile.get(), type);
        return profile;
    }

    // The bytes a table answers, with the count it answered.
    std::vector<uint8_t> TableBytes(void* table, uint32_t* answered = nullptr) {
        std::vector<uint8_t> bytes(1024, 0xa5);
        const uint32_t count = Api().TableGetIndexTable(table, bytes.data());
        if (answered != nullptr) *answered = count;
        bytes.resize(count >= 256 ? count : 0);
        return bytes;
    }
    // A spot colour's index table, copied out into a table of the host's.
    std::vector<uint8_t> SpotTableBytes(void* spot, uint32_t* baseSpace = nullptr, uint32_t* answered = nullptr) {
        Owned table = NewTable();
        Api().SpotGetIndexTable(spot, table.get());
        if (baseSpace != nullptr) *baseSpace = Api().TableGetBaseSpace(table.get());
        return TableBytes(table.get(), answered);
    }

    // A new engine profile with one reference, made by the host itself.
    uint32_t NewEngineProfile() {
        uint32_t handle = 0;
        const auto make = tavhost::RecordingEngine::ProcedureAs(tiz::kProfileFromCode);
        EXPECT_EQ(make(&handle, tav::FourCC("sRGB")), 0);
        return handle;
    }
    // Gives back one reference the host holds.
    void ReleaseEngineProfile(uint32_t handle) {
        const auto release =
            tavhost::RecordingEngine::ProcedureAs(tiz::kUnReferenceProfile);
        EXPECT_EQ(release(handle), 0);
    }

    // Method names of the engine lookups the plug-in made since the log was cleared, in order.
    std::vector<std::string> EngineLookups() {
        std::vector<std::string> methods;
        for (const auto& event : session_.Broker().Log()) {
            if (event.kind == tavhost::BrokerEvent::Kind::Lookup && event.interfaceName == tiz::kInterface) {
                methods.push_back(event.method);
            }
        }
        return methods;
    }
    // Engine calls of one method since the calls were cleared.
    size_t EngineCallCount(const std::string& method) const {
        const auto names = engine_.CallNames();
        return size_t(std::count(names.begin(), names.end(), method));
    }

private:
    tavtest::PluginSession session_;
    tavhost::RecordingEngine engine_;
};

}  // namespace modeltest
