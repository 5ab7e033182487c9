// The engine's form of a channel-buffer descriptor, made from the host's.
#pragma once

#include "tav/records.h"

namespace tav {

// Fills `out` from `in`: leading word 0, canonical space, channel count and header words
// copied, channel entries copied from offset 24 + 16 i to 28 + 16 i. Entries beyond the count
// are left as they are. False, with nothing written, when the count exceeds the 64 entries
// the engine form has room for.
bool ToEngineDescriptor(const TAVBufferDescriptor& in, EngineBufferDescriptor& out);

}  // namespace tav
