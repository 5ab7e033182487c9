// The broker interfaces the library acquires, as process-wide tables.
#pragma once

#include "broker/interface_table.h"

namespace tav {

extern constinit FixedInterfaceTable<16> gContainerTable;
extern constinit FixedInterfaceTable<8> gErrorTable;
extern constinit FixedInterfaceTable<4> gStringTable;
extern constinit FixedInterfaceTable<4> gMemoryTable;
extern constinit FixedInterfaceTable<19> gCacheTable;

// The procedure that does nothing, for slots that must not reach the host.
extern "C" void NoOpProc(void*);

}  // namespace tav
