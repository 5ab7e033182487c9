// TAVTableInterface: index tables for the host.
#include <new>

#include "model/provided_interfaces.h"
#include "model/provided_entry.h"
#include "model/table.h"
#include "tav/provided.h"

namespace tav {

namespace {

// The procedures have C language linkage, as the host calls them.
extern "C" {

int32_t TableSetBaseSpace(void* table, uint32_t space) { return AsTable(table).SetBaseSpace(space); }

uint32_t TableGetBaseSpace(void* table) { return AsTable(table).GetBaseSpace(); }

uint32_t TableSetIndexTable(void* table, const uint8_t* source) { return AsTable(table).SetIndexTable(source); }

uint32_t TableGetIndexTable(void* table, uint8_t* destination) { return AsTable(table).GetIndexTable(destination); }

void* NewTable() { return new (std::nothrow) TAVTable; }

void DeleteTable(void* table) { delete static_cast<TAVTable*>(table); }

}  // extern "C"

}  // namespace

bool RegisterTableInterface() {
    const ProvidedProcedure procedures[] = {TAV_TABLE_PROCEDURES(TAV_PROVIDED_PROCEDURE)};
    return RegisterProcedures(kTableInterface, procedures);
}

}  // namespace tav
