// Registration with a broker lives apart from the engine itself, so that programs calling
// the procedures directly need nothing of the broker.
#include <string>

#include "host/lcms/lcms_engine.h"
#include "tav/colour_engine.h"

namespace tavhost {

void LcmsEngine::RegisterWith(ReferenceBroker& broker) const {
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        const TAVMethodName& name = tiz::kMethods[slot];
        broker.Register(tiz::kInterface, name.method, name.procType, Procedure(slot));
    }
}

}  // namespace tavhost
