// Registry node kinds: lists of live instances, and method sets fetched from host instances.
#pragma once

#include <cstdint>

#include "entry/client_registry.h"
#include "tav/host_broker.h"

namespace tav {

struct InstanceList;

// A live instance of some kind; destroying it removes it from its list.
class ListedInstance {
public:
    explicit ListedInstance(InstanceList& list);
    ListedInstance(const ListedInstance&) = delete;
    ListedInstance& operator=(const ListedInstance&) = delete;
    virtual ~ListedInstance();

private:
    friend struct InstanceList;
    InstanceList* list_;
    ListedInstance* next_ = nullptr;
    ListedInstance* previous_ = nullptr;
};

struct InstanceList {
    ListedInstance* first = nullptr;

    // Destroys the instances from the head until none is left.
    void DestroyAll();
};

// A registry node owning one instance list: Stop destroys the instances, Detach abandons them.
class InstanceListNode : public ClientNode {
public:
    explicit InstanceListNode(InstanceList& list) : ClientNode(gRegistry(), Link::kHead), list_(list) {}
    bool Start() override { return true; }
    void Stop() override { list_.DestroyAll(); }
    void Detach() override { list_.first = nullptr; }

private:
    static ClientRegistry& gRegistry();
    InstanceList& list_;
};

// A registry node for one method set of host instances; its instances are the holders of
// fetched sets.
class MethodSetNode : public ClientNode {
public:
    template <uint32_t N>
    explicit MethodSetNode(const TAVMethodName (&methods)[N])
        : ClientNode(gRegistry(), Link::kHead), methodCount_(N), methods_(methods) {}
    bool Start() override { return true; }
    void Stop() override { instances_.DestroyAll(); }
    void Detach() override { instances_.first = nullptr; }

    // Fetches the set's methods of a host instance into procs (one slot per method). With
    // `required`, false at the first method the host lacks; a broker error is thrown.
    bool FetchMethods(void* instance, bool required, void** procs) const;
    int32_t MethodCount() const { return int32_t(methodCount_); }
    InstanceList& Instances() { return instances_; }

private:
    static ClientRegistry& gRegistry();
    InstanceList instances_;
    uint32_t methodCount_;
    const TAVMethodName* methods_;
};

}  // namespace tav
