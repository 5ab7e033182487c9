// The kinds of client registry nodes: the node every process-wide client is, lists of live
// instances, and method sets fetched from host instances. The registry itself, its passes
// and the process's one registry belong to the lifecycle code, which provides ProcessRegistry().
#pragma once

#include <cstdint>

#include "tav/host_broker.h"

namespace tav {

struct ClientRegistry;

class ClientNode {
public:
    enum class Link { kHead, kTail };

    // Links the node into the registry at its head or its tail.
    ClientNode(ClientRegistry& registry, Link where);
    ClientNode(const ClientNode&) = delete;
    ClientNode& operator=(const ClientNode&) = delete;
    // Unlinks the node.
    virtual ~ClientNode();
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Detach() = 0;

    ClientNode* Next() const { return next_; }
    ClientNode* Previous() const { return previous_; }

private:
    ClientNode* next_ = nullptr;
    ClientNode* previous_ = nullptr;
    ClientRegistry* registry_;
};

struct ClientRegistry {
    ClientNode* first = nullptr;
    int32_t count = 0;

    // Starts every node from the first; on a false or throwing Start, stops the nodes before
    // it (first node first, unguarded) and fails.
    bool StartPass();
    void StopPass();
    void DetachPass();
};

class PurgeClient {
public:
    virtual void Purge() = 0;
    virtual void Detach() = 0;
    PurgeClient* next = nullptr;

protected:
    ~PurgeClient() = default;
};

struct PurgeClientList {
    PurgeClient* first = nullptr;

    bool Empty() const { return first == nullptr; }
    void PurgePass();
    void DetachPass();
};


// The process's registry; defined by the lifecycle code, which owns it.
ClientRegistry& ProcessRegistry();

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
    explicit InstanceListNode(InstanceList& list) : ClientNode(ProcessRegistry(), Link::kHead), list_(list) {}
    bool Start() override { return true; }
    void Stop() override { list_.DestroyAll(); }
    void Detach() override { list_.first = nullptr; }

private:
    InstanceList& list_;
};

// A registry node for one method set of host instances; its instances are the holders of
// fetched sets.
class MethodSetNode : public ClientNode {
public:
    template <uint32_t N>
    explicit MethodSetNode(const TAVMethodName (&methods)[N])
        : ClientNode(ProcessRegistry(), Link::kHead), methodCount_(N), methods_(methods) {}
    bool Start() override { return true; }
    void Stop() override { instances_.DestroyAll(); }
    void Detach() override { instances_.first = nullptr; }

    // Fetches the set's methods of a host instance into procs (one slot per method). With
    // `required`, false at the first method the host lacks; a broker error is thrown.
    bool FetchMethods(void* instance, bool required, void** procs) const;
    int32_t MethodCount() const { return int32_t(methodCount_); }
    InstanceList& Instances() { return instances_; }

private:
    InstanceList instances_;
    uint32_t methodCount_;
    const TAVMethodName* methods_;
};

}  // namespace tav
