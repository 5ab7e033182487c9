// A test host: a fresh reference broker with the plug-in dlopened into it. Each session loads
// the plug-in anew, so every test starts from the library's load-time state, and unloads it
// at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/broker/plugin_library.h"
#include "host/testing/test_broker.h"
#include "host/broker/tav_api.h"

namespace tavtest {

inline const char* PluginPath() { return TAV_PLUGIN_PATH; }

class PluginSession {
public:
    // Loads the plug-in; Start() binds it to the broker.
    PluginSession() : plugin_(std::make_unique<tavhost::PluginLibrary>(PluginPath())) {}
    ~PluginSession() {
        if (plugin_ && plugin_->IsOpen()) plugin_->Close();
    }
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // TAVInitialize with the broker's lookup, then the provided procedures resolved by name.
    // Returns TAVInitialize's result; fails the test when the procedures cannot all be found
    // after a successful start.
    int32_t Start() {
        const int32_t started = plugin_->Initialize(broker_.LookupProc());
        if (started == 1) {
            std::string missing;
            EXPECT_TRUE(api_.Resolve(broker_, &missing)) << "missing provided procedure " << missing;
        }
        return started;
    }

    tavhost::TestBroker& Broker() { return broker_; }
    tavhost::PluginLibrary& Plugin() { return *plugin_; }
    const tavhost::TavApi& Api() const { return api_; }

private:
    tavhost::TestBroker broker_;
    std::unique_ptr<tavhost::PluginLibrary> plugin_;
    tavhost::TavApi api_;
};

}  // namespace tavtest
