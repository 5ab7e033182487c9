// The client registry: an ordered list of process-wide nodes whose start, stop and detach
// hooks run at start-up, shut-down and unload, and the list of purge clients.
#pragma once

#include <cstdint>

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

}  // namespace tav
