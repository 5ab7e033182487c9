// A host's whole use of the plug-in in one object: engine profiles made directly through the
// colour engine the broker serves, a source composite profile (process inks plus spot inks),
// an output composite profile, and the overprint transform built from them through the
// provided procedures. Everything it made is given back when it is destroyed, so that a test
// can compare the engine's live references before and after.
//
// It uses only what any host has (the broker and the provided procedures) and no test
// framework, so that the stress tests and the load-cycle program share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/testing/test_broker.h"
#include "host/broker/tav_api.h"
#include "tav/records.h"

namespace tavstress {

// The colour engine's procedures a host calls itself, found through the broker.
struct HostEngine {
    // False when the broker serves no "TIZInterface2" with these procedures.
    bool Resolve(const tavhost::TestBroker& broker);

    // A profile from an engine code ("fXYZ", "fLab", "sRGB"); 0 when the engine refuses.
    uint32_t ProfileFromCode(uint32_t code) const;
    // A profile from ICC bytes; 0 when the engine refuses.
    uint32_t ProfileFromBytes(const std::vector<uint8_t>& icc) const;
    // Gives back one reference; the engine's answer.
    int32_t ReleaseProfile(uint32_t profile) const;
    int32_t ReleaseTransform(uint32_t transform) const;

    void* profileFromCode = nullptr;
    void* makeBufferProfile = nullptr;
    void* unReferenceProfile = nullptr;
    void* unReferenceTransform = nullptr;
};

// The engine profiles a scene is built on; the scene takes its own references through the
// provided procedures, the caller keeps and gives back these.
struct SceneProfiles {
    uint32_t process = 0;    // the process inks of the source (4 channels: CMYK)
    uint32_t output = 0;     // the output device
    uint32_t alternate = 0;  // the alternate space of every spot ink (a real engine needs it to match)
};

// One spot ink: name, solidity, and its solid colour in its alternate space (as many
// components as the space has).
struct SpotInk {
    std::string name;
    double solidity;
    uint32_t space;
    std::vector<float> solid;
};

// A few inks that differ in every field the plug-in reads, alternate spaces included.
std::vector<SpotInk> SampleInks(unsigned count);

class OverprintScene {
public:
    OverprintScene(const tavhost::TavApi& api, const HostEngine& engine, const SceneProfiles& profiles,
                   const std::vector<SpotInk>& inks);
    ~OverprintScene();
    OverprintScene(const OverprintScene&) = delete;
    OverprintScene& operator=(const OverprintScene&) = delete;

    // True when every step succeeded; otherwise Failure() names the first step that did not
    // and the result it gave.
    bool Built() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

    void* Transform() const { return transform_; }
    // The engine transform the object holds, without keeping a reference on it.
    uint32_t EngineTransform() const;
    // Source channels of the built transform: 4 process channels, then one per spot.
    uint32_t SourceChannels() const { return 4 + uint32_t(spots_.size()); }

private:
    // Records the first step whose result is not 0; false from then on.
    bool Check(const char* step, uint32_t result);
    bool Check(const char* step, const void* made);
    bool Build(const SceneProfiles& profiles, const std::vector<SpotInk>& inks);

    const tavhost::TavApi& api_;
    const HostEngine& engine_;
    std::string failure_;
    void* source_ = nullptr;
    void* output_ = nullptr;
    void* alternate_ = nullptr;
    std::vector<void*> spots_;
    void* transform_ = nullptr;
};

// A buffer descriptor with room for as many channel entries as the engine takes.
using BandDescriptor = TAVBufferDescriptorWith<kEngineMaxChannels>;

// An image of planar 8-bit channels, and the descriptors of one band of its rows.
class PlanarImage {
public:
    PlanarImage(uint32_t channels, uint32_t width, uint32_t rows);

    uint8_t* Plane(uint32_t channel) { return planes_[channel].data(); }
    // Every sample of every channel set to one value.
    void Fill(uint8_t value);
    const std::vector<uint8_t>& PlaneBytes(uint32_t channel) const { return planes_[channel]; }
    uint32_t Channels() const { return uint32_t(planes_.size()); }
    uint32_t Width() const { return width_; }
    uint32_t Rows() const { return rows_; }

    // A descriptor of rows [firstRow, firstRow + rowCount) in the given colour space.
    BandDescriptor Band(uint32_t space, uint32_t firstRow, uint32_t rowCount);

private:
    uint32_t width_;
    uint32_t rows_;
    std::vector<std::vector<uint8_t>> planes_;
};

}  // namespace tavstress
