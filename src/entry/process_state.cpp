/*
 * Holds the lifecycle state, constant-initialised so that static constructors can already use it.
 */
#include "entry/process_state.h"

namespace tav {

constinit ProcessState gState;

HostBinding& HostBindingState() { return gState.binding; }

ClientRegistry& ProcessRegistry() { return gState.registry; }

}  // namespace tav
