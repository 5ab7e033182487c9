// Resolving the plug-in's provided procedures by name: every member from its own triple, and
// the first missing one reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/test_broker.h"
#include "host/broker/tav_api.h"

namespace {

using tavhost::TestBroker;
using tavhost::TavApi;

// One provided interface: its name and its method table, whose index is the slot.
struct Provided {
    const char* name;
    const TAVMethodName* methods;
    size_t count;
};
// The order matters: SetUp numbers the cells by walking this list, and the member list in the
// first test follows the same order.
const Provided kProvided[] = {
    {tav::kTableInterface, tav::kTableMethods, std::size(tav::kTableMethods)},
    {tav::kSpotColorInterface, tav::kSpotColorMethods, std::size(tav::kSpotColorMethods)},
    {tav::kProfileInterface, tav::kProfileMethods, std::size(tav::kProfileMethods)},
    {tav::kUtilsInterface, tav::kUtilsMethods, std::size(tav::kUtilsMethods)},
    {tav::kTransformInterface, tav::kTransformMethods, std::size(tav::kTransformMethods)},
};

// Registers a distinct stand-in address under every provided triple, in slot order.
class TavApiTest : public ::testing::Test {
protected:
    // The cell index runs on from one interface to the next and does not restart. The six table
    // procedures take cells 0 to 5, so the first spot colour procedure gets cell 6.
    void SetUp() override {
        for (const Provided& iface : kProvided) {
            for (size_t slot = 0; slot < iface.count; ++slot) {
                broker.Register(iface.name, iface.methods[slot].method, iface.methods[slot].procType,
                                &cells[next++]);
            }
        }
    }
    // The address SetUp registered for the i-th procedure, counted over all interfaces.
    void* Cell(size_t i) { return &cells[i]; }

    TestBroker broker;
    // Only the addresses are used; nothing is called through them. There must be at least one cell
    // for each provided procedure, and 36 of the 64 are in use.
    char cells[64] = {};
    size_t next = 0;
};

// Turns procedure pointers of different types into one type, so that they fit in one vector and
// compare with cell addresses.
template <class Proc>
void* Address(Proc proc) {
    return reinterpret_cast<void*>(proc);
}

TEST_F(TavApiTest, EveryMemberComesFromItsOwnInterfaceAndSlot) {
    TavApi api;
    // The marker shows that a successful Resolve leaves the caller's string alone.
    std::string missing = "untouched";
    ASSERT_TRUE(api.Resolve(broker, &missing));
    EXPECT_EQ(missing, "untouched");

    // Members in slot order of kProvided, so member i must be cell i.
    const std::vector<void*> members = {
        Address(api.TableSetBaseSpace), Address(api.TableGetBaseSpace), Address(api.TableSetIndexTable),
        Address(api.TableGetIndexTable), Address(api.NewTable), Address(api.DeleteTable),
        Address(api.SpotSetName), Address(api.SpotGetName), Address(api.SpotSetAlternateSpace),
        Address(api.SpotGetAlternateSpace), Address(api.SpotSetAlternateSpaceProfile),
        Address(api.SpotGetAlternateSpaceProfile), Address(api.SpotSetIndexTable), Address(api.SpotGetIndexTable),
        Address(api.SpotSetSolidity), Address(api.SpotGetSolidity), Address(api.NewSpotColor),
        Address(api.CopySpotColor), Address(api.AssignSpotColor), Address(api.DeleteSpotColor),
        Address(api.SpotSetAltSpaceAndColors), Address(api.ProfileGetType), Address(api.ProfileSetType),
        Address(api.ProfileGetProcessProfileData), Address(api.ProfileSetProcessProfileData),
        Address(api.ProfileGetSpotCount), Address(api.ProfileGetSpotColor), Address(api.ProfileMake),
        Address(api.NewProfile), Address(api.DeleteProfile), Address(api.IsValidProfile),
        Address(api.TransformMake), Address(api.TransformApply), Address(api.TransformGetData),
        Address(api.NewTransform), Address(api.DeleteTransform),
    };
    // Ties the list to the tables: a procedure added to a table but not listed here stops the
    // test, before a shifted index could give misleading mismatches below.
    ASSERT_EQ(members.size(), next);
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i], Cell(i)) << "member " << i;
}

TEST_F(TavApiTest, AMissingProcedureIsNamedAndTheOthersAreStillFilled) {
    // With two interfaces gone, six procedures are missing. IsValidProfile comes before the five
    // of the transform interface, so its name is the one expected.
    broker.UnregisterInterface(tav::kUtilsInterface);
    broker.UnregisterInterface(tav::kTransformInterface);
    TavApi api;
    std::string missing;
    EXPECT_FALSE(api.Resolve(broker, &missing));
    EXPECT_EQ(missing, "TAVUtilsInterface.IsValidProfile") << "the first one missing";
    EXPECT_EQ(api.IsValidProfile, nullptr);
    EXPECT_EQ(api.DeleteTransform, nullptr);
    // DeleteProfile belongs to an interface that is still registered, so a failed Resolve must
    // still leave it set.
    EXPECT_NE(api.DeleteProfile, nullptr);
    // A fresh object, resolved without the second argument, still has to report failure by its
    // result.
    EXPECT_FALSE(TavApi().Resolve(broker)) << "no place for the name is fine";
}

}  // namespace
