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

    const char* table = tav::kTableInterface;
    const auto& tableNames = tav::kTableMethods;
    r.Take(table, tableNames[0], TableSetBaseSpace);
    r.Take(table, tableNames[1], TableGetBaseSpace);
    r.Take(table, tableNames[2], TableSetIndexTable);
    r.Take(table, tableNames[3], TableGetIndexTable);
    r.Take(table, tableNames[4], NewTable);
    r.Take(table, tableNames[5], DeleteTable);

    const char* spot = tav::kSpotColorInterface;
    const auto& spotNames = tav::kSpotColorMethods;
    r.Take(spot, spotNames[0], SpotSetName);
    r.Take(spot, spotNames[1], SpotGetName);
    r.Take(spot, spotNames[2], SpotSetAlternateSpace);
    r.Take(spot, spotNames[3], SpotGetAlternateSpace);
    r.Take(spot, spotNames[4], SpotSetAlternateSpaceProfile);
    r.Take(spot, spotNames[5], SpotGetAlternateSpaceProfile);
    r.Take(spot, spotNames[6], SpotSetIndexTable);
    r.Take(spot, spotNames[7], SpotGetIndexTable);
    r.Take(spot, spotNames[8], SpotSetSolidity);
    r.Take(spot, spotNames[9], SpotGetSolidity);
    r.Take(spot, spotNames[10], NewSpotColor);
    r.Take(spot, spotNames[11], CopySpotColor);
    r.Take(spot, spotNames[12], AssignSpotColor);
    r.Take(spot, spotNames[13], DeleteSpotColor);
    r.Take(spot, spotNames[14], SpotSetAltSpaceAndColors);

    const char* profile = tav::kProfileInterface;
    const auto& profileNames = tav::kProfileMethods;
    r.Take(profile, profileNames[0], ProfileGetType);
    r.Take(profile, profileNames[1], ProfileSetType);
    r.Take(profile, profileNames[2], ProfileGetProcessProfileData);
    r.Take(profile, profileNames[3], ProfileSetProcessProfileData);
    r.Take(profile, profileNames[4], ProfileGetSpotCount);
    r.Take(profile, profileNames[5], ProfileGetSpotColor);
    r.Take(profile, profileNames[6], ProfileMake);
    r.Take(profile, profileNames[7], NewProfile);
    r.Take(profile, profileNames[8], DeleteProfile);

    r.Take(tav::kUtilsInterface, tav::kUtilsMethods[0], IsValidProfile);

    const char* transform = tav::kTransformInterface;
    const auto& transformNames = tav::kTransformMethods;
    r.Take(transform, transformNames[0], TransformMake);
    r.Take(transform, transformNames[1], TransformApply);
    r.Take(transform, transformNames[2], TransformGetData);
    r.Take(transform, transformNames[3], NewTransform);
    r.Take(transform, transformNames[4], DeleteTransform);

    return r.Complete();
}

}  // namespace tavhost
