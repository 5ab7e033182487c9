#include "entry/process_state.h"

namespace tav {

constinit ProcessState gState;

}  // namespace tav
