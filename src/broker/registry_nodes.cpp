/*
 * Keeps live instances in a doubly linked list and fetches method sets from host instances by
 * name. Constructors link at the head and destructors unlink, which lets DestroyAll finish by
 * deleting the head repeatedly; instances in such a list must therefore come from new.
 */
#include "broker/registry_nodes.h"

#include "broker/errors.h"
#include "broker/interface_table.h"

namespace tav {

ListedInstance::ListedInstance(InstanceList& list) : list_(&list), next_(list.first) {
    if (next_ != nullptr) next_->previous_ = this;
    list.first = this;
}

ListedInstance::~ListedInstance() {
    if (next_ != nullptr) next_->previous_ = previous_;
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else if (list_->first == this) {
        // Once Detach has cleared the list, the condition above stops an abandoned instance from
        // linking its successor back in.
        list_->first = next_;
    }
}

void InstanceList::DestroyAll() {
    while (first != nullptr) delete first;
}

bool MethodSetNode::FetchMethods(void* instance, bool required, void** procs) const {
    const auto getMethod = gContainerTable.Get<KEBGetMethodV3Proc>(keb::kContainerGetMethod);
    for (uint32_t i = 0; i < methodCount_; ++i) {
        const CKEBStringAtom procType(methods_[i].procType);
        const CKEBStringAtom method(methods_[i].method);
        void* proc = nullptr;
        void* error = getMethod(&proc, instance, method.Atom(), procType.Atom(), required ? 0 : 1);
        if (error != nullptr) ThrowKEBError(error);
        procs[i] = proc;
        // A missing optional method leaves null in its slot; a missing required one leaves the
        // later slots unwritten.
        if (required && proc == nullptr) return false;
    }
    return true;
}

}  // namespace tav
