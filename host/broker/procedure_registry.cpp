/*
 * Keeps procedures in a map sorted by interface, method and procedure type, each with the sequence
 * number of its first registration. The sorting makes an interface's entries neighbours, so
 * removal and listing walk one range instead of the whole table. The sequence number restores
 * registration order, which the sorting loses.
 */
#include "host/broker/procedure_registry.h"

#include <algorithm>

namespace tavhost {

bool ProcedureRegistry::Register(std::string_view interfaceName, std::string_view method, std::string_view procType,
                                 void* proc) {
    if (proc == nullptr || interfaceName.empty() || method.empty() || procType.empty()) return false;
    Key key{std::string(interfaceName), std::string(method), std::string(procType)};
    // try_emplace leaves an existing entry alone, so a replacement changes only the pointer. If A
    // gets order 0 and B order 1, registering A again keeps 0, and a new C gets 2.
    auto [it, inserted] = entries_.try_emplace(std::move(key), Entry{proc, nextOrder_});
    if (inserted) {
        ++nextOrder_;
    } else {
        it->second.proc = proc;
    }
    return true;
}

void* ProcedureRegistry::Find(std::string_view interfaceName, std::string_view method,
                              std::string_view procType) const {
    const auto it = entries_.find(Key{std::string(interfaceName), std::string(method), std::string(procType)});
    return it == entries_.end() ? nullptr : it->second.proc;
}

size_t ProcedureRegistry::RemoveInterface(std::string_view interfaceName) {
    // Empty strings sort before all others, so this key lands on the interface's first entry, or
    // on the point where it would be when there is none; the range is then empty.
    const auto first = entries_.lower_bound(Key{std::string(interfaceName), "", ""});
    auto last = first;
    size_t removed = 0;
    while (last != entries_.end() && std::get<0>(last->first) == interfaceName) {
        ++last;
        ++removed;
    }
    entries_.erase(first, last);
    return removed;
}

std::vector<std::string> ProcedureRegistry::Interfaces() const {
    std::vector<std::string> names;
    for (const auto& [key, entry] : entries_) {
        // Comparing with the last name is enough to avoid duplicates, since equal interface names
        // are adjacent in the map.
        if (names.empty() || names.back() != std::get<0>(key)) names.push_back(std::get<0>(key));
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> ProcedureRegistry::Procedures(std::string_view interfaceName) const {
    std::vector<std::pair<uint64_t, std::pair<std::string, std::string>>> found;
    for (auto it = entries_.lower_bound(Key{std::string(interfaceName), "", ""});
         it != entries_.end() && std::get<0>(it->first) == interfaceName; ++it) {
        found.push_back({it->second.order, {std::get<1>(it->first), std::get<2>(it->first)}});
    }
    // Pairs compare by their first member, and order numbers are unique within the table, so the
    // names never decide the sort.
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::string, std::string>> procedures;
    procedures.reserve(found.size());
    for (auto& entry : found) procedures.push_back(std::move(entry.second));
    return procedures;
}

}  // namespace tavhost
