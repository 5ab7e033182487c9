/*
 * Keeps process-wide clients in a doubly linked list, which they join on construction and leave on
 * destruction, and walks it front to back to run their hooks. A walk reads a node's link only
 * after its hook returns, so a hook must not destroy its own node. Purge clients form a separate,
 * singly linked list.
 */
#include "broker/registry_nodes.h"

namespace tav {

ClientNode::ClientNode(ClientRegistry& registry, Link where) : registry_(&registry) {
    if (where == Link::kHead) {
        next_ = registry.first;
        if (next_ != nullptr) next_->previous_ = this;
        previous_ = nullptr;
        registry.first = this;
    } else {
        // In an empty registry last stays null and the node becomes first. Adding A then B here
        // gives A, B; at the head, B, A.
        ClientNode* last = registry.first;
        while (last != nullptr && last->next_ != nullptr) last = last->next_;
        previous_ = last;
        if (last != nullptr) {
            last->next_ = this;
        } else {
            registry.first = this;
        }
        next_ = nullptr;
    }
    ++registry.count;
}

ClientNode::~ClientNode() {
    if (next_ != nullptr) next_->previous_ = previous_;
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        registry_->first = next_;
    }
    --registry_->count;
}

bool ClientRegistry::StartPass() {
    ClientNode* failed = first;
    while (failed != nullptr) {
        bool started = false;
        try {
            started = failed->Start();
        } catch (...) {
            started = false;
        }
        if (!started) break;
        failed = failed->Next();
    }
    if (failed == nullptr) return true;
    // With nodes A, B, C and a failing B, only A is stopped; if A fails, none is.
    for (ClientNode* node = first; node != failed; node = node->Next()) node->Stop();
    return false;
}

void ClientRegistry::StopPass() {
    for (ClientNode* node = first; node != nullptr; node = node->Next()) node->Stop();
}

void ClientRegistry::DetachPass() {
    for (ClientNode* node = first; node != nullptr; node = node->Next()) node->Detach();
}

void PurgeClientList::PurgePass() {
    for (PurgeClient* client = first; client != nullptr; client = client->next) client->Purge();
}

void PurgeClientList::DetachPass() {
    for (PurgeClient* client = first; client != nullptr; client = client->next) client->Detach();
}

}  // namespace tav
