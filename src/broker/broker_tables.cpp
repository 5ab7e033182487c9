/*
 * Defines the broker interface tables, pairing each interface name with its method names. Being
 * constinit, they are initialized before any dynamic initializer runs, whatever the link order.
 */
#include "broker/broker_tables.h"

namespace tav {

constinit FixedInterfaceTable<16> gContainerTable(keb::kContainerInterface, keb::kContainerMethods);
constinit FixedInterfaceTable<8> gErrorTable(keb::kErrorInterface, keb::kErrorMethods);
constinit FixedInterfaceTable<4> gStringTable(keb::kStringInterface, keb::kStringMethods);
constinit FixedInterfaceTable<4> gMemoryTable(keb::kMemoryInterface, keb::kMemoryMethods);
constinit FixedInterfaceTable<19> gCacheTable(keb::kCacheInterface, keb::kCacheMethods);

extern "C" void NoOpProc(void*) {}

}  // namespace tav
