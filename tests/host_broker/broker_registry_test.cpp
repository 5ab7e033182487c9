// The broker's registry as a plug-in meets it: bootstrap and broker interfaces present,
// registration, unregistration and its count, hidden procedures, misbehaviour on demand, the
// log, and which broker is current.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/test_broker.h"
#include "tests/host_broker/broker_client.h"

namespace {

using tavhost::BrokerEvent;
using tavhost::TestBroker;
using tavtest::BrokerClient;

// Checks the broker's procedure table, its log and the choice of the current broker. Tests build
// their own TestBroker and compare two views of it: what a client gets through the lookup
// procedure, and what host-side calls such as Find, Procedures and Log report. The views differ on
// purpose, since hiding a procedure affects clients alone and host-side finds are not logged.
// Registered procedures are placeholder addresses that are compared and not called. This struct
// describes one built-in interface, with its method table and length, for the test that walks them
// all.
struct BrokerInterfaceNames {
    const char* name;
    const TAVMethodName* methods;
    size_t count;
};
// Lengths come from std::size on the tables themselves, so a method added to one of these tables
// is checked without a change here. A new interface needs its own row.
const BrokerInterfaceNames kBrokerInterfaces[] = {
    {keb::kContainerInterface, keb::kContainerMethods, std::size(keb::kContainerMethods)},
    {keb::kErrorInterface, keb::kErrorMethods, std::size(keb::kErrorMethods)},
    {keb::kStringInterface, keb::kStringMethods, std::size(keb::kStringMethods)},
    {keb::kMemoryInterface, keb::kMemoryMethods, std::size(keb::kMemoryMethods)},
    {keb::kCacheInterface, keb::kCacheMethods, std::size(keb::kCacheMethods)},
};

// Distinct addresses that stand for procedures a client registers.
char gFakeProcs[8];
// The index must be 0 to 7, the size of gFakeProcs. Equal indices give equal addresses, which lets
// a test tell a replaced registration from the original.
void* FakeProc(int i) { return &gFakeProcs[i]; }

// Collects the looked-up addresses in a set, so two names that lead to one procedure make the set
// smaller than the number of names.
TEST(BrokerRegistry, OffersEveryBootstrapAndBrokerProcedureAsADistinctProcedureInSlotOrder) {
    TestBroker broker;
    BrokerClient client(broker);
    std::set<void*> procs;
    for (const char* name : keb::kBootstrapNames) {
        void* proc = client.Lookup(keb::kBrokerInterface, name, name);
        EXPECT_NE(proc, nullptr) << name;
        procs.insert(proc);
    }
    // Starts at the number of bootstrap names and grows by each interface's method count. The set
    // must reach exactly this size.
    size_t expected = std::size(keb::kBootstrapNames);
    for (const auto& iface : kBrokerInterfaces) {
        std::vector<std::pair<std::string, std::string>> slotOrder;
        for (size_t slot = 0; slot < iface.count; ++slot) {
            const TAVMethodName& name = iface.methods[slot];
            void* proc = client.Lookup(iface.name, name.method, name.procType);
            EXPECT_NE(proc, nullptr) << iface.name << "." << name.method;
            procs.insert(proc);
            slotOrder.emplace_back(name.method, name.procType);
        }
        expected += iface.count;
        // The broker must list an interface's procedures in the order of its method table, not
        // merely contain them all.
        EXPECT_EQ(broker.Procedures(iface.name), slotOrder) << iface.name;
    }
    EXPECT_EQ(procs.size(), expected) << "two names share one procedure";
    // A name under the wrong procedure type is a different triple.
    EXPECT_EQ(client.Lookup(keb::kCacheInterface, "AddClientPurge", "KEBCacheAddProc"), nullptr);
}

// A registration needs an interface, a method, a procedure type and a procedure, with no name null
// or empty. Registering a complete triple again succeeds and replaces the procedure.
TEST(BrokerRegistry, RegisterProcAddressAcceptsCompleteTriplesAndRefusesIncompleteOnes) {
    TestBroker broker;
    BrokerClient client(broker);
    const auto registerProc = client.RegisterProcAddress();

    EXPECT_NE(registerProc("TAVTestInterface", "Run", "TAVTestRunProc", FakeProc(0)), 0);
    EXPECT_EQ(client.Lookup("TAVTestInterface", "Run", "TAVTestRunProc"), FakeProc(0));
    EXPECT_NE(registerProc("TAVTestInterface", "Run", "TAVTestRunProc", FakeProc(1)), 0) << "replacing is allowed";
    EXPECT_EQ(broker.Find("TAVTestInterface", "Run", "TAVTestRunProc"), FakeProc(1));

    struct Refused {
        const char* interfaceName;
        const char* method;
        const char* procType;
        void* proc;
    };
    // Each row spoils one argument: four rows use null, one for each position, and three use an
    // empty name. The other arguments are valid, so a refusal can only come from the spoiled one.
    const Refused refused[] = {
        {nullptr, "M", "P", FakeProc(2)}, {"I", nullptr, "P", FakeProc(2)}, {"I", "M", nullptr, FakeProc(2)},
        {"I", "M", "P", nullptr},         {"", "M", "P", FakeProc(2)},      {"I", "", "P", FakeProc(2)},
        {"I", "M", "", FakeProc(2)},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(registerProc(r.interfaceName, r.method, r.procType, r.proc), 0)
            << (r.interfaceName ? r.interfaceName : "(null)") << "." << (r.method ? r.method : "(null)");
    }
    EXPECT_EQ(broker.Procedures("I").size(), 0u);
    // Refused calls are counted as well: 2 accepted plus 7 refused makes 9.
    EXPECT_EQ(broker.RegisterCallCount(), 2u + std::size(refused));
}

// The number counts from the moment it is set, so the earlier "Before" registration does not
// matter. With 3, A and B succeed, C is refused and D succeeds again, because the refusal applies
// to one call.
TEST(BrokerRegistry, FailRegisterOnCallRefusesExactlyTheKthCallFromNow) {
    TestBroker broker;
    const auto registerProc = BrokerClient(broker).RegisterProcAddress();
    registerProc("TAVTestInterface", "Before", "P", FakeProc(0));

    broker.FailRegisterOnCall(3);
    std::vector<int32_t> results;
    for (const char* method : {"A", "B", "C", "D"}) results.push_back(registerProc("TAVTestInterface", method, "P", FakeProc(1)));
    EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 0, 1}));
    EXPECT_EQ(broker.Find("TAVTestInterface", "C", "P"), nullptr);

    // Arms a refusal of the very next call and then cancels it with 0, so E must be accepted.
    broker.FailRegisterOnCall(1);
    broker.FailRegisterOnCall(0);
    EXPECT_EQ(registerProc("TAVTestInterface", "E", "P", FakeProc(1)), 1) << "0 turns the refusal off";
    // Before, A to D and E make 6 calls, the refused C included.
    EXPECT_EQ(broker.RegisterCallCount(), 6u);
}

// The count advances on each unregister call, whether or not anything was removed; the return
// value tells the two outcomes apart.
TEST(BrokerRegistry, UnregisterInterfaceRemovesAllItsProceduresAndAdvancesTheCountAtAFixedAddress) {
    TestBroker broker;
    BrokerClient client(broker);
    // The address is fetched once and read again after each change, as a plug-in would watch it.
    // The volatile qualifier makes each read go to memory.
    const volatile uint32_t* count = client.GetUnregisterCountAddr()();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 0u);
    broker.Register("TAVTestInterface", "A", "PA", FakeProc(0));
    broker.Register("TAVTestInterface", "B", "PB", FakeProc(1));
    // Shares its first characters with TAVTestInterface, so it would disappear too if interfaces
    // were matched by prefix and not by whole name.
    broker.Register("TAVTestInterfaceToo", "A", "PA", FakeProc(2));

    EXPECT_EQ(client.UnregisterInterface()("TAVTestInterface"), 1);
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(client.Lookup("TAVTestInterface", "A", "PA"), nullptr);
    EXPECT_EQ(client.Lookup("TAVTestInterface", "B", "PB"), nullptr);
    EXPECT_EQ(client.Lookup("TAVTestInterfaceToo", "A", "PA"), FakeProc(2)) << "a name sharing the prefix stays";

    EXPECT_EQ(client.UnregisterInterface()("TAVTestInterface"), 0) << "nothing left to remove";
    EXPECT_FALSE(broker.UnregisterInterface("TAVNeverRegistered"));
    EXPECT_TRUE(broker.UnregisterInterface("TAVTestInterfaceToo"));
    // Four calls in all: one that removed two procedures, two that found nothing, and one that
    // removed TAVTestInterfaceToo.
    EXPECT_EQ(*count, 4u);
    EXPECT_EQ(broker.UnregisterCount(), 4u);
    EXPECT_EQ(client.GetUnregisterCountAddr()(), count) << "the address stays valid for the broker's life";
}

// Interfaces come back sorted by name, but the procedures inside one keep the order of their first
// registration. Replacing "Second" changes its address and leaves it ahead of "First".
TEST(BrokerRegistry, InterfacesAreSortedAndProceduresKeepTheirFirstRegistrationOrder) {
    TestBroker broker;
    broker.Register("TAVZeta", "Second", "P2", FakeProc(0));
    broker.Register("TAVAlpha", "Only", "P", FakeProc(1));
    broker.Register("TAVZeta", "First", "P1", FakeProc(2));
    broker.Register("TAVZeta", "Second", "P2", FakeProc(3));  // replaced in place

    const auto interfaces = broker.Interfaces();
    const auto alpha = std::find(interfaces.begin(), interfaces.end(), "TAVAlpha");
    const auto zeta = std::find(interfaces.begin(), interfaces.end(), "TAVZeta");
    // Only zeta needs this check. If TAVAlpha were absent, alpha would be the end iterator and the
    // comparison below would fail anyway, but an absent TAVZeta could let it pass.
    ASSERT_NE(zeta, interfaces.end());
    EXPECT_LT(alpha, zeta);
    EXPECT_TRUE(std::is_sorted(interfaces.begin(), interfaces.end()));
    EXPECT_EQ(broker.Procedures("TAVZeta"),
              (std::vector<std::pair<std::string, std::string>>{{"Second", "P2"}, {"First", "P1"}}));
    EXPECT_EQ(broker.Find("TAVZeta", "Second", "P2"), FakeProc(3));
    EXPECT_FALSE(broker.Register("TAVZeta", "Null", "P", nullptr));
}

// Hiding takes an interface and a method but no procedure type, so it covers both TypeA and TypeB
// of Run. The registrations stay in place, which is why the host still finds them.
TEST(BrokerRegistry, HiddenProceduresAreNullToClientsOfAnyProcedureTypeButNotToTheHost) {
    TestBroker broker;
    BrokerClient client(broker);
    broker.Register("TAVTestInterface", "Run", "TypeA", FakeProc(0));
    broker.Register("TAVTestInterface", "Run", "TypeB", FakeProc(1));
    broker.HideProcedure(keb::kBrokerInterface, keb::kRegisterProcAddress);
    broker.HideProcedure("TAVTestInterface", "Run");

    // Compares the looked-up procedure itself with null; nothing is registered here.
    EXPECT_EQ(client.RegisterProcAddress(), nullptr);
    EXPECT_EQ(client.Lookup("TAVTestInterface", "Run", "TypeA"), nullptr);
    EXPECT_EQ(client.Lookup("TAVTestInterface", "Run", "TypeB"), nullptr);
    EXPECT_NE(client.UnregisterInterface(), nullptr) << "only the hidden method is affected";
    EXPECT_NE(broker.Find(keb::kBrokerInterface, keb::kRegisterProcAddress, keb::kRegisterProcAddress), nullptr);
    EXPECT_EQ(broker.Find("TAVTestInterface", "Run", "TypeA"), FakeProc(0));

    // Restores what clients see without a new registration: TypeB answers the same address as
    // before.
    broker.UnhideAll();
    EXPECT_NE(client.RegisterProcAddress(), nullptr);
    EXPECT_EQ(client.Lookup("TAVTestInterface", "Run", "TypeB"), FakeProc(1));
}

TEST(BrokerLog, RecordsLookupsWithTheirOutcomeAndCallsWithTheirInterfaceAndMethod) {
    TestBroker broker;
    BrokerClient client(broker);
    // These procedures are fetched before ClearLog, so their lookups are absent from the expected
    // log and only their calls appear in it.
    const auto getCoreError = client.GetCoreError();
    const auto registerProc = client.RegisterProcAddress();
    const auto newCacheID = client.Get<tavhost::BrokerStubProc>(keb::kCacheInterface, keb::kCacheMethods[0]);
    client.Lookup("TAVMissing", "Nothing", "TAVNothingProc");
    broker.Find(keb::kErrorInterface, "NewError", "KEBNewErrorProc");  // host-side: not logged
    broker.ClearLog();
    EXPECT_TRUE(broker.Log().empty());

    client.Lookup("TAVMissing", "Nothing", "TAVNothingProc");
    // Gives three entries in a fixed order. Since C++17 the called expression is evaluated before
    // its arguments, so the lookup of Release comes first, then the GetCoreError call, then the
    // Release call.
    client.ErrorRelease()(getCoreError(0));
    registerProc("TAVTestInterface", "Run", "TAVTestRunProc", FakeProc(0));
    // This procedure answers null, but the call is logged like any other.
    EXPECT_EQ(newCacheID(nullptr), nullptr);

    const std::vector<BrokerEvent> log = broker.Log();
    // Mirrors the fields of a log entry that the test compares. Only lookups set found; an entry
    // for a call leaves it false even when the call succeeded.
    struct Expected {
        BrokerEvent::Kind kind;
        std::string interfaceName, method, procType;
        bool found;
    };
    const std::vector<Expected> expected = {
        {BrokerEvent::Kind::Lookup, "TAVMissing", "Nothing", "TAVNothingProc", false},
        {BrokerEvent::Kind::Lookup, keb::kErrorInterface, "Release", "KEBErrorReleaseProc", true},
        {BrokerEvent::Kind::Call, keb::kErrorInterface, "GetCoreError", "", false},
        {BrokerEvent::Kind::Call, keb::kErrorInterface, "Release", "", false},
        {BrokerEvent::Kind::Call, keb::kBrokerInterface, keb::kRegisterProcAddress, "", false},
        {BrokerEvent::Kind::Call, keb::kCacheInterface, "NewCacheID", "", false},
    };
    // Stops the test on a size mismatch, because the loop indexes both lists by the length of one.
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, expected[i].kind) << i;
        EXPECT_EQ(log[i].interfaceName, expected[i].interfaceName) << i;
        EXPECT_EQ(log[i].method, expected[i].method) << i;
        EXPECT_EQ(log[i].procType, expected[i].procType) << i;
        EXPECT_EQ(log[i].found, expected[i].found) << i;
    }
}

TEST(BrokerLog, ForbidCallsCountsEveryLookupAndCallWhileForbidden) {
    TestBroker broker;
    BrokerClient client(broker);
    // Both procedures are fetched before calls are forbidden, since a lookup made later would
    // itself be counted.
    const auto newAtom = client.NewStringAtom();
    const auto deleteAtom = client.DeleteStringAtom();
    void* atom = newAtom("before");
    EXPECT_EQ(broker.ForbiddenCallCount(), 0u);

    broker.ForbidCalls(true);
    client.Lookup("TAVMissing", "Nothing", "TAVNothingProc");  // a failed lookup counts too
    client.Lookup(keb::kBrokerInterface, keb::kIsMultiThreaded, keb::kIsMultiThreaded);
    deleteAtom(atom);
    // The three are the failed lookup, the successful lookup and the delete.
    EXPECT_EQ(broker.ForbiddenCallCount(), 3u);
    EXPECT_EQ(broker.LiveAtomCount(), 0u) << "a forbidden call still does its work";

    // Lifting the ban stops the counting but keeps the total, so the two calls below leave it at
    // 3.
    broker.ForbidCalls(false);
    deleteAtom(newAtom("after"));
    EXPECT_EQ(broker.ForbiddenCallCount(), 3u);
}

// The procedures are not tied to the broker that handed them out. They act on whichever broker is
// current, so pointers taken from first work on second while second exists.
TEST(BrokerCurrent, TheLatestConstructedBrokerServesTheProceduresUntilItIsDestroyed) {
    TestBroker first;
    const HostLookupProc lookup = first.LookupProc();
    const auto newAtom = BrokerClient(first).NewStringAtom();
    EXPECT_EQ(TestBroker::Current(), &first);
    {
        TestBroker second;
        EXPECT_EQ(TestBroker::Current(), &second);
        second.Register("TAVOnlyInSecond", "M", "P", FakeProc(0));
        EXPECT_EQ(lookup("TAVOnlyInSecond", "M", "P"), FakeProc(0));
        // Called through the pointer obtained from first, yet the atom is counted in second and
        // not in first.
        newAtom("served by the second broker");
        EXPECT_EQ(second.LiveAtomCount(), 1u);
        EXPECT_EQ(first.LiveAtomCount(), 0u);
    }
    // Destroying second does not make first current again, although first is still alive. From
    // here lookups and calls have no broker to serve them and answer null.
    EXPECT_EQ(TestBroker::Current(), nullptr) << "destruction clears the current broker";
    EXPECT_EQ(lookup(keb::kBrokerInterface, keb::kReportError, keb::kReportError), nullptr);
    EXPECT_EQ(newAtom("nobody serves this"), nullptr);
    // The later lookups and calls went to second or to no broker, so none of them added to this
    // log.
    EXPECT_EQ(first.Log().size(), 1u) << "only the lookup of NewStringAtom reached the first broker";
}

}  // namespace
