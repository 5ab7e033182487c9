// The plug-in's provided procedures, found by name through a broker as any host finds them.
// The members are made from the provided-procedure tables (tav/provided_table.h): one
// member per procedure, named prefix##method (SpotSetName, NewSpotColor, TransformApply...)
// and typed by its procedure type.
#pragma once

#include <string>

#include "host/broker/reference_broker.h"
#include "tav/tav.h"

namespace tavhost {

struct TavApi {
#define TAV_API_MEMBER(prefix, method, type) type prefix##method = nullptr;
    TAV_TABLE_PROCEDURES(TAV_API_MEMBER)
    TAV_SPOT_COLOR_PROCEDURES(TAV_API_MEMBER)
    TAV_PROFILE_PROCEDURES(TAV_API_MEMBER)
    TAV_UTILS_PROCEDURES(TAV_API_MEMBER)
    TAV_TRANSFORM_PROCEDURES(TAV_API_MEMBER)
#undef TAV_API_MEMBER

    // Fills every member from the broker; false (and the first missing "Interface.Method" in
    // *missing) when one is not registered.
    bool Resolve(const ReferenceBroker& broker, std::string* missing = nullptr);
};

}  // namespace tavhost
