/*
 * Fills the table of plug-in procedures by looking up each row of the provided-procedure tables in
 * a broker. The macros turn every row into one Take call, and the resolver remembers whether any
 * lookup failed.
 */
#include "host/broker/tav_api.h"

namespace tavhost {

namespace {

// Finds one provided procedure by its interface and (method, procedure-type) names; notes
// the first one missing.
class Resolver {
public:
    Resolver(const ReferenceBroker& broker, std::string* missing) : broker_(broker), missing_(missing) {}

    template <class Proc>
    void Take(const char* interfaceName, const TAVMethodName& name, Proc& slot) {
        slot = broker_.FindAs<Proc>(interfaceName, name.method, name.procType);
        // The slot is stored even when null and resolving goes on, so later members are still
        // filled; only the first gap is named. On full success *missing stays untouched.
        if (slot != nullptr || !complete_) return;
        complete_ = false;
        if (missing_ != nullptr) *missing_ = std::string(interfaceName) + "." + name.method;
    }
    bool Complete() const { return complete_; }

private:
    const ReferenceBroker& broker_;
    std::string* missing_;
    bool complete_ = true;
};

}  // namespace

bool TavApi::Resolve(const ReferenceBroker& broker, std::string* missing) {
    Resolver r(broker, missing);
// A row (Spot, SetName, T) looks up "SetName" with type "T" and stores it in SpotSetName.
#define TAV_TAKE(prefix, method, type) r.Take(interfaceName, TAVMethodName{#method, #type}, prefix##method);
#define TAV_TAKE_INTERFACE(name, procedures) \
    {                                        \
        const char* interfaceName = name;    \
        procedures(TAV_TAKE)                 \
    }
    TAV_PROVIDED_INTERFACES(TAV_TAKE_INTERFACE)
#undef TAV_TAKE_INTERFACE
#undef TAV_TAKE
    return r.Complete();
}

}  // namespace tavhost
