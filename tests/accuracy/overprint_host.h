// A host program's use of the plug-in on the LittleCMS engine, without a test framework, so
// that the accuracy tests and the benchmarks build their previews the same way: the engine
// registered with a reference broker, the plug-in loaded and started, engine profiles made
// by the host, composite profiles, spot inks and transforms made through the provided
// procedures. Everything the host made is given back when it is destroyed.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/broker/plugin_library.h"
#include "host/testing/test_broker.h"
#include "host/broker/tav_api.h"
#include "host/lcms/lcms_engine.h"
#include "host/lcms/lcms_procedures.h"
#include "tav/codes.h"
#include "tav/colour_engine.h"
#include "tav/records.h"
#include "support/test_files.h"

namespace tavaccuracy {

using tavtest::kPressProfilePath;
using tavtest::ReadFile;

using EngineProcs = tavhost::LcmsProcedures;

// A buffer descriptor with room for as many channel entries as the engine takes.
using Descriptor = TAVBufferDescriptorWith<kEngineMaxChannels>;

// An image of interleaved 8- or 16-bit samples; rows may carry padding after their pixels.
class InterleavedImage {
public:
    InterleavedImage(uint32_t channels, uint32_t bits, uint32_t width, uint32_t rows, uint32_t rowPadding = 0)
        : channels_(channels),
          bytes_(bits / 8),
          width_(width),
          rows_(rows),
          rowStride_(size_t(width) * channels * (bits / 8) + rowPadding),
          data_(rowStride_ * rows) {}

    uint32_t Channels() const { return channels_; }
    uint32_t Bits() const { return bytes_ * 8; }
    uint32_t Width() const { return width_; }
    uint32_t Rows() const { return rows_; }
    size_t RowStride() const { return rowStride_; }
    uint8_t* Row(uint32_t y) { return data_.data() + y * rowStride_; }
    const uint8_t* Row(uint32_t y) const { return data_.data() + y * rowStride_; }
    std::vector<uint8_t>& Bytes() { return data_; }
    const std::vector<uint8_t>& Bytes() const { return data_; }

    void Set(uint32_t x, uint32_t y, uint32_t c, uint16_t value) {
        uint8_t* p = At(x, y, c);
        if (bytes_ == 1) *p = uint8_t(value);
        else std::memcpy(p, &value, 2);
    }
    uint16_t Get(uint32_t x, uint32_t y, uint32_t c) const {
        const uint8_t* p = data_.data() + Offset(x, y, c);
        if (bytes_ == 1) return *p;
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }

    // Rows [firstRow, firstRow + rowCount) described in the given colour space.
    Descriptor Band(uint32_t space, uint32_t firstRow, uint32_t rowCount) {
        Descriptor d{};
        d.head.space = space;
        d.head.channelCount = channels_;
        d.head.header[0] = width_;
        d.head.header[1] = rowCount;
        d.head.header[2] = bytes_ * 8;
        d.head.header[3] = 0;
        for (uint32_t c = 0; c < channels_; ++c) {
            TAVSetChannelAddress(d.channels[c], At(0, firstRow, c));
            d.channels[c].words[2] = channels_ * bytes_;     // bytes from pixel to pixel
            d.channels[c].words[3] = uint32_t(rowStride_);  // bytes from row to row
        }
        return d;
    }
    Descriptor Whole(uint32_t space) { return Band(space, 0, rows_); }

private:
    size_t Offset(uint32_t x, uint32_t y, uint32_t c) const {
        return y * rowStride_ + (size_t(x) * channels_ + c) * bytes_;
    }
    uint8_t* At(uint32_t x, uint32_t y, uint32_t c) { return data_.data() + Offset(x, y, c); }

    uint32_t channels_;
    uint32_t bytes_;
    uint32_t width_;
    uint32_t rows_;
    size_t rowStride_;
    std::vector<uint8_t> data_;
};

// The engine's form of a host descriptor, as a host calling the engine directly would hand it.
inline EngineBufferDescriptor EngineForm(const Descriptor& d) {
    EngineBufferDescriptor e{};
    e.space = d.head.space;
    e.channelCount = d.head.channelCount;
    for (int i = 0; i < 4; ++i) e.header[i] = d.head.header[i];
    for (uint32_t c = 0; c < d.head.channelCount && c < kEngineMaxChannels; ++c) e.channels[c] = d.channels[c];
    return e;
}

// A spot ink whose alternate colour is given in CIE L*a*b*.
struct LabInk {
    const char* name;
    float L, a, b;
    double solidity;
};

class OverprintHost {
public:
    explicit OverprintHost(const std::string& pluginPath) : tiz_(engine_), plugin_(pluginPath) {
        engine_.RegisterWith(broker_);
    }
    ~OverprintHost() {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)();
        if (started_) plugin_.Terminate();
        plugin_.Close();
    }
    OverprintHost(const OverprintHost&) = delete;
    OverprintHost& operator=(const OverprintHost&) = delete;

    // Binds the plug-in to the broker and finds its provided procedures. Procedures can be
    // replaced in the broker before this, and until the plug-in first needs the engine.
    bool Start(std::string* problem) {
        if (plugin_.Initialize(broker_.LookupProc()) != 1) {
            *problem = "TAVInitialize refused";
            return false;
        }
        started_ = true;
        std::string missing;
        if (!api_.Resolve(broker_, &missing)) {
            *problem = "missing provided procedure " + missing;
            return false;
        }
        return true;
    }

    tavhost::LcmsEngine& Engine() { return engine_; }
    tavhost::TestBroker& Broker() { return broker_; }
    const tavhost::TavApi& Api() const { return api_; }
    const EngineProcs& Tiz() const { return tiz_; }

    // ---- engine profiles the host holds (0 when the engine refuses) ----
    uint32_t CodeProfile(uint32_t code) {
        uint32_t profile = 0;
        if (tiz_.profileFromCode(&profile, code) != 0) return 0;
        return HoldProfile(profile);
    }
    uint32_t IccProfile(const std::vector<uint8_t>& icc) {
        uint32_t profile = 0;
        if (icc.empty() || tiz_.makeBufferProfile(&profile, icc.data(), uint32_t(icc.size())) != 0) return 0;
        return HoldProfile(profile);
    }
    uint32_t PressProfile() {
        if (press_ == 0) press_ = IccProfile(ReadFile(kPressProfilePath));
        return press_;
    }

    // ---- plug-in objects the host owns (null when a step fails) ----
    // A composite profile of type 1 over an engine profile.
    void* ProcessComposite(uint32_t engineProfile) {
        void* profile = OwnProfile(api_.NewProfile());
        if (!profile) return nullptr;
        api_.ProfileSetType(profile, tav::kProfileProcess);
        return api_.ProfileSetProcessProfileData(profile, engineProfile) == 0 ? profile : nullptr;
    }
    // A spot colour as NewSpotColor makes it.
    void* NewSpot() {
        void* spot = api_.NewSpotColor();
        if (spot) owned_.push_back([this, spot] { api_.DeleteSpotColor(spot); });
        return spot;
    }
    // A spot ink with its L*a*b* alternate colour on the engine's "fLab" profile.
    void* LabSpot(const LabInk& ink) {
        void* lab = LabComposite();
        void* spot = NewSpot();
        if (!lab || !spot) return nullptr;
        api_.SpotSetName(spot, ink.name, nullptr);
        api_.SpotSetAlternateSpaceProfile(spot, lab);
        api_.SpotSetSolidity(spot, ink.solidity);
        const float solid[3] = {ink.L, ink.a, ink.b};
        api_.SpotSetAltSpaceAndColors(spot, tav::kSpaceLab, solid);
        return spot;
    }
    // A source profile with the spots in merge order: type 2 over a process profile, or type
    // 3 (spots over paper) when the process profile is 0.
    void* SourceComposite(uint32_t processProfile, const std::vector<void*>& spots) {
        void* profile = OwnProfile(api_.NewProfile());
        if (!profile) return nullptr;
        if (processProfile != 0) {
            api_.ProfileSetType(profile, tav::kProfileProcessSpot);
            if (api_.ProfileSetProcessProfileData(profile, processProfile) != 0) return nullptr;
        } else {
            api_.ProfileSetType(profile, tav::kProfileSpot);
        }
        const int32_t processAndSpot = 1;
        return api_.ProfileMake(profile, &processAndSpot, spots.data(), uint32_t(spots.size())) == 0 ? profile
                                                                                                     : nullptr;
    }
    void* NewTransform() {
        void* transform = api_.NewTransform();
        if (transform) owned_.push_back([this, transform] { api_.DeleteTransform(transform); });
        return transform;
    }
    // An overprint transform from the source to the output profile; null when Make fails.
    void* Preview(void* source, void* output, int32_t intent = tav::kIntentRelative) {
        void* transform = NewTransform();
        if (!transform || !source || !output) return nullptr;
        return api_.TransformMake(transform, source, output, intent, 0, 0) == 0 ? transform : nullptr;
    }
    // The common case: CMYK on the press profile with the inks in order, out to an engine profile.
    void* PressPreview(const std::vector<LabInk>& inks, uint32_t outputProfile,
                       int32_t intent = tav::kIntentRelative) {
        std::vector<void*> spots;
        for (const LabInk& ink : inks) spots.push_back(LabSpot(ink));
        return Preview(SourceComposite(PressProfile(), spots), ProcessComposite(outputProfile), intent);
    }

    // The engine transform a plug-in transform holds, without keeping a reference on it.
    uint32_t EngineTransform(void* transform) const {
        uint32_t handle = 0;
        if (api_.TransformGetData(transform, &handle) != 0) return 0;
        tiz_.unReferenceTransform(handle);
        return handle;
    }

private:
    uint32_t HoldProfile(uint32_t profile) {
        owned_.push_back([this, profile] { tiz_.unReferenceProfile(profile); });
        return profile;
    }
    void* OwnProfile(void* profile) {
        if (profile) owned_.push_back([this, profile] { api_.DeleteProfile(profile); });
        return profile;
    }
    void* LabComposite() {
        if (lab_ == nullptr) {
            const uint32_t engineLab = CodeProfile(tavhost::kLcmsProfileLab);
            if (engineLab != 0) lab_ = ProcessComposite(engineLab);
        }
        return lab_;
    }

    // Destroyed last: the plug-in's objects hold references in it.
    tavhost::LcmsEngine engine_;
    EngineProcs tiz_;
    tavhost::TestBroker broker_;
    tavhost::PluginLibrary plugin_;
    tavhost::TavApi api_;
    bool started_ = false;
    uint32_t press_ = 0;
    void* lab_ = nullptr;
    // Give-backs in the order of making; run in reverse.
    std::vector<std::function<void()>> owned_;
};

}  // namespace tavaccuracy
