// Records exchanged with libtav: channel-buffer descriptors in the host's and the engine's form.
#pragma once

#include <cstddef>
#include <cstdint>

// One channel of a pixel buffer: four words the colour engine interprets. The reference
// engine reads them as: address low 32 bits, address high 32 bits, bytes from pixel to pixel,
// bytes from row to row.
struct TAVChannelEntry {
    uint32_t words[4];
};

// The host's description of a pixel buffer (24 bytes), followed in memory by channelCount
// TAVChannelEntry records (24 + 16 x n bytes in all).
struct TAVBufferDescriptor {
    uint32_t space;         // colour-space code of the buffer
    uint32_t channelCount;  // number of channel entries that follow
    uint32_t header[4];     // engine's header words (reference engine: width, rows, bits, 0)
};

// A TAVBufferDescriptor with room for N channel entries laid out right behind it.
template <uint32_t N>
struct TAVBufferDescriptorWith {
    TAVBufferDescriptor head;
    TAVChannelEntry channels[N];
};

// The channel entries that follow a TAVBufferDescriptor.
inline const TAVChannelEntry* TAVChannels(const TAVBufferDescriptor* descriptor) {
    return reinterpret_cast<const TAVChannelEntry*>(reinterpret_cast<const unsigned char*>(descriptor) +
                                                    sizeof(TAVBufferDescriptor));
}

// Most channel entries an EngineBufferDescriptor can carry.
constexpr uint32_t kEngineMaxChannels = 64;

// The engine's form of a buffer descriptor (1052 bytes), handed to ApplyGeneral.
struct EngineBufferDescriptor {
    uint32_t leading;       // always 0
    uint32_t space;         // canonical colour space
    uint32_t channelCount;  // number of valid channel entries
    uint32_t header[4];     // copied unchanged from the host's descriptor
    TAVChannelEntry channels[kEngineMaxChannels];
};

static_assert(sizeof(TAVChannelEntry) == 16);
static_assert(sizeof(TAVBufferDescriptor) == 24);
static_assert(sizeof(TAVBufferDescriptorWith<3>) == 24 + 3 * 16);
static_assert(sizeof(EngineBufferDescriptor) == 1052);
static_assert(offsetof(EngineBufferDescriptor, channels) == 28);

// Address words of a channel entry, as the reference engine reads them.
inline void TAVSetChannelAddress(TAVChannelEntry& entry, const void* address) {
    const auto value = reinterpret_cast<uintptr_t>(address);
    entry.words[0] = uint32_t(value & 0xffffffffu);
    entry.words[1] = uint32_t(uint64_t(value) >> 32);
}
inline void* TAVChannelAddress(const TAVChannelEntry& entry) {
    return reinterpret_cast<void*>(uintptr_t(uint64_t(entry.words[0]) | (uint64_t(entry.words[1]) << 32)));
}
