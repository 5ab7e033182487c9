// A stand-in plug-in that loads but refuses to start, for the tool's error test.
#include "tav/tav.h"

extern "C" {
__attribute__((visibility("default"))) uint32_t TAVGetVersion(void) { return tav::kVersion; }
__attribute__((visibility("default"))) int32_t TAVInitialize(HostLookupProc) { return 0; }
__attribute__((visibility("default"))) void TAVTerminate(void) {}
}
