// The engine-side account of one fuzz input, read from the recording engine once everything
// has been deleted: no reference was given back that was not held, and none is left over
// except where the engine itself refused to take one back.
#pragma once

#include <string>
#include <vector>

#include "host/recording/recording_engine.h"

namespace tavfuzz {

// Every violation found, one line each; empty when the account is clean.
//
// A give-back that the engine answered with an injected failure may legitimately leave its
// reference counted (the library is told not to retry); a give-back answered "bad
// reference" means someone returned a reference it did not hold. So, per handle, the
// references still counted may not exceed the give-backs refused on it by injection, and no
// give-back may meet a freed or unknown handle.
std::vector<std::string> AuditReferences(const tavhost::RecordingEngine& engine);

}  // namespace tavfuzz
