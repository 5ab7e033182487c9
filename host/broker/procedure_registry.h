// The broker's table of procedures keyed by (interface, method, procedure type). Not
// thread-safe by itself: the broker guards it with its lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tavhost {

class ProcedureRegistry {
public:
    // Registers (or replaces, keeping its place) a procedure; false for a null procedure or an empty name.
    bool Register(std::string_view interfaceName, std::string_view method, std::string_view procType, void* proc);
    // The procedure under the triple, or null.
    void* Find(std::string_view interfaceName, std::string_view method, std::string_view procType) const;
    // Removes every procedure of an interface; answers how many there were.
    size_t RemoveInterface(std::string_view interfaceName);
    // Interfaces with at least one procedure, sorted by name.
    std::vector<std::string> Interfaces() const;
    // The (method, procType) pairs of an interface in the order they were first registered.
    std::vector<std::pair<std::string, std::string>> Procedures(std::string_view interfaceName) const;

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Entry {
        void* proc;
        uint64_t order;  // registration sequence, so listings follow slot order
    };
    // Keys of one interface form a contiguous range starting at (interfaceName, "", "").
    std::map<Key, Entry> entries_;
    uint64_t nextOrder_ = 0;
};

}  // namespace tavhost
