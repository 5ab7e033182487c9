// TAVTableInterface: index tables for the host.
#include <iterator>
#include <type_traits>
#include <new>

#include "entry/provided_interfaces.h"
#include "model/provided_entry.h"
#include "model/table.h"
#include "tav/provided.h"

namespace tav {

namespace {

int32_t SetBaseSpace(void* table, uint32_t space) { return AsTable(table).SetBaseSpace(space); }

uint32_t GetBaseSpace(void* table) { return AsTable(table).GetBaseSpace(); }

uint32_t SetIndexTable(void* table, const uint8_t* source) { return AsTable(table).SetIndexTable(source); }

uint32_t GetIndexTable(void* table, uint8_t* destination) { return AsTable(table).GetIndexTable(destination); }

void* NewTable() { return new (std::nothrow) TAVTable; }

void DeleteTable(void* table) { delete static_cast<TAVTable*>(table); }

}  // namespace

bool RegisterTableInterface() {
    const ProvidedProcedure procedures[] = {
        ProvidedEntry<TAVTableSetBaseSpaceProc>(kTableMethods[0], SetBaseSpace),
        ProvidedEntry<TAVTableGetBaseSpaceProc>(kTableMethods[1], GetBaseSpace),
        ProvidedEntry<TAVTableSetIndexTableProc>(kTableMethods[2], SetIndexTable),
        ProvidedEntry<TAVTableGetIndexTableProc>(kTableMethods[3], GetIndexTable),
        ProvidedEntry<TAVNewTableProc>(kTableMethods[4], NewTable),
        ProvidedEntry<TAVDeleteTableProc>(kTableMethods[5], DeleteTable),
    };
    static_assert(std::extent_v<decltype(procedures)> == std::size(kTableMethods));
    return RegisterProcedures(kTableInterface, procedures);
}

}  // namespace tav
