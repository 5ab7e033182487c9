// Start-up, shut-down and unload of the plug-in loaded with dlopen into a reference host.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/plugin_session.h"
#include "tav/tav.h"

namespace {

using tavhost::BrokerEvent;
using tavtest::PluginSession;

// Keeps the lookups in the order they were made, which lets tests compare sequences and not just
// counts.
std::vector<BrokerEvent> Lookups(const tavhost::TestBroker& broker) {
    std::vector<BrokerEvent> lookups;
    for (const BrokerEvent& e : broker.Log())
        if (e.kind == BrokerEvent::Kind::Lookup) lookups.push_back(e);
    return lookups;
}

std::vector<std::string> LookupsOf(const tavhost::TestBroker& broker, const std::string& interfaceName) {
    std::vector<std::string> methods;
    for (const BrokerEvent& e : Lookups(broker))
        if (e.interfaceName == interfaceName) methods.push_back(e.method);
    return methods;
}

size_t CallsOf(const tavhost::TestBroker& broker, const std::string& interfaceName, const std::string& method) {
    const auto log = broker.Log();
    return size_t(std::count_if(log.begin(), log.end(), [&](const BrokerEvent& e) {
        return e.kind == BrokerEvent::Kind::Call && e.interfaceName == interfaceName && e.method == method;
    }));
}

// Held as strings so that comparisons go by text and not by pointer.
const std::vector<std::string> kBootstrapNames(std::begin(keb::kBootstrapNames), std::end(keb::kBootstrapNames));

// Methods of an interface from the last slot to the first: the order in which a fill asks.
template <size_t N>
std::vector<std::string> LastToFirst(const TAVMethodName (&methods)[N]) {
    std::vector<std::string> names;
    // The test comes before the decrement takes effect in the body, so the unsigned index never
    // wraps: for three methods it runs 2, 1, 0 and stops.
    for (size_t i = N; i-- > 0;) names.emplace_back(methods[i].method);
    return names;
}

// Provided procedures in all, offered once per start-up.
constexpr uint32_t kProvidedProcedureCount = 15 + 9 + 6 + 5 + 1;

// The version is answered before start-up, while bound and after shut-down, so the entry point
// must not depend on the broker.
TEST(Lifecycle, VersionNeedsNoStartUp) {
    PluginSession session;
    EXPECT_EQ(session.Plugin().GetVersion(), 66053u);
    ASSERT_EQ(session.Start(), 1);
    EXPECT_EQ(session.Plugin().GetVersion(), 66053u);
    session.Plugin().Terminate();
    EXPECT_EQ(session.Plugin().GetVersion(), 66053u);
}

// A start has four stages: the five bootstrap procedures, the four core tables, the two core
// errors, and the registration of the plug-in's own procedures. This test pins their contents and
// the order of the lookups.
TEST(Lifecycle, StartUpAsksTheBrokerInItsFixedOrder) {
    PluginSession session;
    ASSERT_EQ(session.Start(), 1);
    const auto& broker = session.Broker();

    const auto lookups = Lookups(broker);
    // Fatal on purpose, since the loop below indexes the first five entries.
    ASSERT_GE(lookups.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lookups[i].interfaceName, "KEB");
        EXPECT_EQ(lookups[i].method, kBootstrapNames[i]);
        EXPECT_EQ(lookups[i].procType, kBootstrapNames[i]);
    }
    EXPECT_EQ(LookupsOf(broker, "KEBContainerInterface"), LastToFirst(keb::kContainerMethods));
    EXPECT_EQ(LookupsOf(broker, "KEBErrorInterface"), LastToFirst(keb::kErrorMethods));
    EXPECT_EQ(LookupsOf(broker, "KEBStringInterface"), LastToFirst(keb::kStringMethods));
    EXPECT_EQ(LookupsOf(broker, "KEBMemoryInterface"), LastToFirst(keb::kMemoryMethods));
    // No purge client exists, so the cache is never acquired; the engine waits for first use.
    EXPECT_TRUE(LookupsOf(broker, "KEBCacheInterface").empty());
    EXPECT_TRUE(LookupsOf(broker, "TIZInterface2").empty());

    // Interfaces are acquired in order: Container, Error, String, Memory.
    std::vector<std::string> order;
    // A name is added only when it differs from the one before it, so a run of lookups collapses
    // to one entry. An interface visited again later would appear twice, so the comparison also
    // shows that each table is filled in one go.
    for (const auto& e : lookups)
        if (order.empty() || order.back() != e.interfaceName) order.push_back(e.interfaceName);
    EXPECT_EQ(order, (std::vector<std::string>{"KEB", "KEBContainerInterface", "KEBErrorInterface",
                                               "KEBStringInterface", "KEBMemoryInterface"}));

    EXPECT_EQ(CallsOf(broker, "KEB", "KEBGetUnregisterCountAddr"), 1u);
    EXPECT_EQ(CallsOf(broker, "KEBContainerInterface", "GetOffsetToPrimaryInstance"), 1u);
    // One call for each core error, 0 and 1. The plug-in then holds one reference of its own to
    // each, which shows as one extra.
    EXPECT_EQ(CallsOf(broker, "KEBErrorInterface", "GetCoreError"), 2u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(0), 1u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(1), 1u);
    EXPECT_EQ(broker.RegisterCallCount(), kProvidedProcedureCount);
    // These procedures are looked up during the bootstrap, but a successful start has no cause to
    // call them.
    EXPECT_EQ(CallsOf(broker, "KEB", "KEBReportError"), 0u);
    EXPECT_EQ(CallsOf(broker, "KEB", "KEBIsMultiThreaded"), 0u);
    EXPECT_EQ(CallsOf(broker, "KEB", "KEBUnregisterInterface"), 0u);
}

TEST(Lifecycle, NullLookupLeavesTheLibraryUnbound) {
    PluginSession session;
    EXPECT_EQ(session.Plugin().Initialize(nullptr), 0);
    // Unbound: shut-down does nothing, and the next start-up runs the whole bootstrap.
    session.Plugin().Terminate();
    // The log covers both calls above: neither the refused start nor the shut-down reached the
    // host.
    EXPECT_TRUE(session.Broker().Log().empty());
    ASSERT_EQ(session.Start(), 1);
    EXPECT_EQ(Lookups(session.Broker()).front().method, "KEBReportError");
}

class MissingBootstrapProcedure : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingBootstrapProcedure, AllFiveAreAskedForAndTheLibraryStaysBound) {
    PluginSession session;
    // Only one of the five is hidden in each case. The other four must still be asked for, so the
    // bootstrap may not stop at the first gap.
    session.Broker().HideProcedure("KEB", GetParam());
    EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 0);

    const auto lookups = Lookups(session.Broker());
    ASSERT_EQ(lookups.size(), 5u) << "the bootstrap stops after the five lookups";
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lookups[i].method, kBootstrapNames[i]);

    // Still bound: a second start-up makes no lookup at all and goes straight to registering.
    session.Broker().ClearLog();
    // The result is left unchecked because it depends on which procedure was hidden: without
    // KEBRegisterProcAddress it is 0, without KEBIsMultiThreaded it is 1.
    session.Plugin().Initialize(session.Broker().LookupProc());
    EXPECT_TRUE(Lookups(session.Broker()).empty());
}

INSTANTIATE_TEST_SUITE_P(EachOfTheFive, MissingBootstrapProcedure, ::testing::ValuesIn(keb::kBootstrapNames),
                         [](const auto& info) { return std::string(info.param); });

TEST(Lifecycle, BoundAfterFailedStartSkipsBootstrapButRegistrationDecides) {
    {
        // RegisterProcAddress missing: every later start-up fails too.
        PluginSession session;
        session.Broker().HideProcedure("KEB", "KEBRegisterProcAddress");
        EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 0);
        // Making the procedure visible again does not help: a bound library skips the bootstrap,
        // so its missing pointer is not looked up a second time.
        session.Broker().UnhideAll();
        EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 0);
        EXPECT_EQ(session.Broker().RegisterCallCount(), 0u);
    }
    {
        // IsMultiThreaded missing: still bound, and a second start-up registers and succeeds.
        PluginSession session;
        session.Broker().HideProcedure("KEB", "KEBIsMultiThreaded");
        EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 0);
        // The second start goes straight to registering, which does not need the missing
        // procedure. All 36 provided procedures are offered and the answer is 1.
        EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 1);
        EXPECT_EQ(session.Broker().RegisterCallCount(), kProvidedProcedureCount);
    }
}

struct MissingBrokerProcedure {
    const char* interfaceName;
    const char* method;
};

std::ostream& operator<<(std::ostream& out, const MissingBrokerProcedure& m) {
    return out << m.interfaceName << "." << m.method;
}

class MissingCoreInterfaceProcedure : public ::testing::TestWithParam<MissingBrokerProcedure> {};

// A gap in any core table ends the start before registration. It is reported only through the
// return value, because missing procedures raise broker errors only once the library is ready.
TEST_P(MissingCoreInterfaceProcedure, StartUpFailsQuietly) {
    PluginSession session;
    session.Broker().HideProcedure(GetParam().interfaceName, GetParam().method);
    EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 0);
    EXPECT_EQ(session.Broker().RegisterCallCount(), 0u);
    EXPECT_EQ(session.Broker().LiveErrorCount(), 0u) << "no error is made before readiness";
}

// The cases cover all four core interfaces. The Container and Error tables appear twice, so a gap
// is tried at different places in the fill.
INSTANTIATE_TEST_SUITE_P(
    OneOfEachTable, MissingCoreInterfaceProcedure,
    ::testing::Values(MissingBrokerProcedure{"KEBContainerInterface", "NewFullContainer"},
                      MissingBrokerProcedure{"KEBContainerInterface", "GetOffsetToPrimaryInstance"},
                      MissingBrokerProcedure{"KEBErrorInterface", "GetErrorInfo"},
                      MissingBrokerProcedure{"KEBErrorInterface", "NewError"},
                      MissingBrokerProcedure{"KEBStringInterface", "AddRef"},
                      MissingBrokerProcedure{"KEBMemoryInterface", "Free"}),
    [](const auto& info) { return std::string(info.param.interfaceName) + "_" + info.param.method; });

TEST(Lifecycle, FillStopsAtTheMissingEntryAndRetriesWhole) {
    PluginSession session;
    auto& broker = session.Broker();
    // The fill runs from slot 15 down and stops at the slot it cannot fill, so slots 15 to 9 give
    // seven lookups, with the hidden method as the last.
    broker.HideProcedure("KEBContainerInterface", "GetMethod");  // slot 9
    EXPECT_EQ(session.Plugin().Initialize(broker.LookupProc()), 0);
    EXPECT_EQ(LookupsOf(broker, "KEBContainerInterface"),
              (std::vector<std::string>{"GetOffsetToPrimaryInstance", "DebugGetRefCountAddr", "GetSignature",
                                        "NGetInstance", "GetInstance", "GetParentMethod", "GetMethod"}));

    // The failed table is filled again in full at the next start-up, with the same count.
    session.Plugin().Terminate();
    broker.UnhideAll();
    broker.ClearLog();
    ASSERT_EQ(session.Start(), 1);
    EXPECT_EQ(LookupsOf(broker, "KEBContainerInterface"), LastToFirst(keb::kContainerMethods));
}

TEST(Lifecycle, CoreErrorZeroIsRequiredAndCoreErrorOneIsNot) {
    {
        PluginSession session;
        session.Broker().SetCoreErrorNull(0, true);
        // The start fails on core error 0 only after core error 1 has been fetched as well, so the
        // failed start still leaves a reference held on 1.
        EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 0);
        EXPECT_EQ(session.Broker().CoreErrorExtraRefs(1), 1u) << "core error 1 was fetched and is held";
    }
    {
        PluginSession session;
        session.Broker().SetCoreErrorNull(1, true);
        EXPECT_EQ(session.Start(), 1);
        EXPECT_EQ(session.Broker().CoreErrorExtraRefs(0), 1u);
    }
}

// A repeated start is not a restart: no procedure is looked up and the core errors are not taken
// again, so each stays at one extra reference.
TEST(Lifecycle, SecondStartWhileBoundOnlyRegistersAgain) {
    PluginSession session;
    ASSERT_EQ(session.Start(), 1);
    session.Broker().ClearLog();
    EXPECT_EQ(session.Plugin().Initialize(session.Broker().LookupProc()), 1);
    EXPECT_TRUE(Lookups(session.Broker()).empty());
    // ClearLog does not reset this counter, so it shows both starts: 36 and 36 make 72.
    EXPECT_EQ(session.Broker().RegisterCallCount(), 2 * kProvidedProcedureCount);
    EXPECT_EQ(session.Broker().CoreErrorExtraRefs(0), 1u);
}

// A refusal at the k-th procedure: everything before it stays registered, nothing after it
// is offered. The cases are the first procedure of each interface in start-up order (spot
// colour, profile, table, transform, utilities), so they also show that order.
struct Refusal {
    // Counted from 1 across all interfaces, and the refused call itself is included.
    uint32_t k;
    size_t spot, profile, table, transform, utils;  // procedures registered afterwards
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << "refusal at call " << r.k; }

class RefusedRegistration : public ::testing::TestWithParam<Refusal> {};

// Registration is not rolled back. With a refusal at call 25, the 15 spot colour and 9 profile
// procedures stay registered, the first table procedure is the one refused, and the transform and
// utilities interfaces are not offered.
TEST_P(RefusedRegistration, StopsAtTheRefusalAndKeepsWhatCameBefore) {
    PluginSession session;
    const Refusal& r = GetParam();
    auto& broker = session.Broker();
    broker.FailRegisterOnCall(r.k);
    EXPECT_EQ(session.Plugin().Initialize(broker.LookupProc()), 0);
    EXPECT_EQ(broker.RegisterCallCount(), r.k);
    EXPECT_EQ(broker.Procedures(tav::kSpotColorInterface).size(), r.spot);
    EXPECT_EQ(broker.Procedures(tav::kProfileInterface).size(), r.profile);
    EXPECT_EQ(broker.Procedures(tav::kTableInterface).size(), r.table);
    EXPECT_EQ(broker.Procedures(tav::kTransformInterface).size(), r.transform);
    EXPECT_EQ(broker.Procedures(tav::kUtilsInterface).size(), r.utils);
}

// Each call number is one more than the procedures before it: 0, 15, 24, 30 and 35 give 1, 16, 25,
// 31 and 36. Adding a provided procedure shifts the numbers after it, along with
// kProvidedProcedureCount.
INSTANTIATE_TEST_SUITE_P(AtTheFirstProcedureOfEachInterface, RefusedRegistration,
                         ::testing::Values(Refusal{1, 0, 0, 0, 0, 0}, Refusal{16, 15, 0, 0, 0, 0},
                                           Refusal{25, 15, 9, 0, 0, 0}, Refusal{31, 15, 9, 6, 0, 0},
                                           Refusal{36, 15, 9, 6, 5, 0}),
                         [](const auto& info) { return "Call" + std::to_string(info.param.k); });

TEST(Lifecycle, ShutDownGivesBackTheCoreErrorsOnce) {
    PluginSession session;
    ASSERT_EQ(session.Start(), 1);
    session.Plugin().Terminate();
    EXPECT_EQ(session.Broker().CoreErrorExtraRefs(0), 0u);
    EXPECT_EQ(session.Broker().CoreErrorExtraRefs(1), 0u);

    // Unbound now: a second shut-down makes no call at all.
    session.Broker().ClearLog();
    session.Plugin().Terminate();
    EXPECT_TRUE(session.Broker().Log().empty());
    // The provided interfaces stay registered.
    EXPECT_EQ(session.Broker().Procedures(tav::kSpotColorInterface).size(), 15u);
}

// Shut-down drops the binding and the core errors, so both are fetched again. The table contents
// survive it, because only a changed unregister count makes them stale.
TEST(Lifecycle, StartAfterShutDownRunsTheWholeBootstrap) {
    PluginSession session;
    ASSERT_EQ(session.Start(), 1);
    session.Plugin().Terminate();
    session.Broker().ClearLog();
    ASSERT_EQ(session.Start(), 1);
    const auto lookups = Lookups(session.Broker());
    ASSERT_GE(lookups.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lookups[i].method, kBootstrapNames[i]);
    EXPECT_EQ(CallsOf(session.Broker(), "KEBErrorInterface", "GetCoreError"), 2u);
    EXPECT_EQ(session.Broker().CoreErrorExtraRefs(0), 1u);
    // The count did not change, so the core tables are current and not looked up again.
    EXPECT_TRUE(LookupsOf(session.Broker(), "KEBContainerInterface").empty());
}

extern "C" void SomeHostProc() {}

TEST(Lifecycle, ChangedUnregisterCountRefillsTheTables) {
    PluginSession session;
    ASSERT_EQ(session.Start(), 1);
    session.Plugin().Terminate();
    session.Broker().Register("SomeOtherInterface", "Method", "SomeProc", reinterpret_cast<void*>(&SomeHostProc));
    // Fatal if it fails, because the refill depends on this removal moving the count. The removed
    // interface has nothing to do with the core tables: one count covers all interfaces.
    ASSERT_TRUE(session.Broker().UnregisterInterface("SomeOtherInterface"));
    session.Broker().ClearLog();
    ASSERT_EQ(session.Start(), 1);
    EXPECT_EQ(LookupsOf(session.Broker(), "KEBContainerInterface"), LastToFirst(keb::kContainerMethods));
    EXPECT_EQ(LookupsOf(session.Broker(), "KEBMemoryInterface"), LastToFirst(keb::kMemoryMethods));
}

// A broker procedure that throws: exceptions must not leave the entry points.
extern "C" void ThrowingErrorAddRef(void*) { throw std::runtime_error("host AddRef failed"); }

TEST(Lifecycle, EntryPointsContainExceptions) {
    PluginSession session;
    auto& broker = session.Broker();
    // Registering under an existing name replaces the broker's own AddRef. It has to happen before
    // the start, while the Error table is still unfilled.
    ASSERT_TRUE(broker.Register("KEBErrorInterface", "AddRef", "KEBErrorAddRefProcV2",
                                reinterpret_cast<void*>(&ThrowingErrorAddRef)));
    // Storing core error 0 adds a reference, which throws: start-up answers 0.
    int32_t started = -1;
    EXPECT_NO_THROW(started = session.Plugin().Initialize(broker.LookupProc()));
    EXPECT_EQ(started, 0);
    // Shut-down empties the holders, which adds a reference to null: the exception is
    // discarded and the library stays bound, so a new start-up skips the bootstrap.
    EXPECT_NO_THROW(session.Plugin().Terminate());
    broker.ClearLog();
    EXPECT_NO_THROW(session.Plugin().Initialize(broker.LookupProc()));
    EXPECT_TRUE(Lookups(broker).empty());
}

TEST(Unload, NoHostCallDuringOrAfterDlcloseWithOrWithoutShutDown) {
    for (const bool terminateFirst : {true, false}) {
        SCOPED_TRACE(terminateFirst ? "after TAVTerminate" : "without TAVTerminate");
        PluginSession session;
        ASSERT_EQ(session.Start(), 1);
        if (terminateFirst) session.Plugin().Terminate();
        // Forbidden only now, so the calls a normal shut-down makes are allowed and anything
        // counted comes from the unloading.
        session.Broker().ForbidCalls(true);
        session.Plugin().Close();
        // Without a shut-down, the clean-up at unload must drop its handles and not release them,
        // because the host may no longer be callable by then.
        EXPECT_EQ(session.Broker().ForbiddenCallCount(), 0u);
        // Without shut-down the held core errors are abandoned, not released.
        EXPECT_EQ(session.Broker().CoreErrorExtraRefs(0), terminateFirst ? 0u : 1u);
    }
}

TEST(Unload, UnloadingAnUnstartedLibraryCallsNothing) {
    PluginSession session;
    session.Broker().ForbidCalls(true);
    session.Plugin().Close();
    EXPECT_EQ(session.Broker().ForbiddenCallCount(), 0u);
}

TEST(Unload, ANewLoadStartsFromAFreshSetUp) {
    // Declared outside both loads, so the second library meets the same broker with the same
    // unregister count. Any new lookup then comes from fresh state in the plug-in.
    tavhost::TestBroker broker;
    {
        tavhost::PluginLibrary plugin(tavtest::PluginPath());
        ASSERT_EQ(plugin.Initialize(broker.LookupProc()), 1);
        plugin.Close();  // still bound when it goes
    }
    broker.ClearLog();
    tavhost::PluginLibrary plugin(tavtest::PluginPath());
    ASSERT_EQ(plugin.Initialize(broker.LookupProc()), 1);
    const auto lookups = Lookups(broker);
    ASSERT_GE(lookups.size(), 5u);
    EXPECT_EQ(lookups[0].method, "KEBReportError") << "a bound state survived dlclose";
    // Fresh tables: everything is looked up again although the count did not change.
    EXPECT_EQ(LookupsOf(broker, "KEBContainerInterface").size(), 16u);
    plugin.Terminate();
}

// In a child: the plug-in is loaded and started, and the process exits without dlclose.
// An exit handler registered before the load runs after the plug-in's own clean-up and
// reports whether that clean-up called the host.
tavhost::TestBroker* gChildBroker = nullptr;
// Exit handlers take no arguments, hence the global pointer. Calling _exit here ends the process
// at once and replaces the status given to std::exit with 0 or 3.
void ReportForbiddenCalls() { _exit(gChildBroker->ForbiddenCallCount() == 0 ? 0 : 3); }

TEST(Unload, ProcessExitWithoutDlcloseCallsNoHostProcedure) {
    for (const bool terminateFirst : {true, false}) {
        SCOPED_TRACE(terminateFirst ? "after TAVTerminate" : "without TAVTerminate");
        // The exit has to happen in a separate process, since it would otherwise end the test
        // program itself.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Never deleted, like the plug-in object below: the broker must still be there when
            // the exit handlers run, and deleting the library object could unload it before the
            // exit.
            gChildBroker = new tavhost::TestBroker();
            std::atexit(&ReportForbiddenCalls);
            auto* plugin = new tavhost::PluginLibrary(tavtest::PluginPath());
            // Uses _exit so that the handler does not run and replace status 2 with its own
            // answer.
            if (plugin->Initialize(gChildBroker->LookupProc()) != 1) _exit(2);
            if (terminateFirst) plugin->Terminate();
            gChildBroker->ForbidCalls(true);
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit status, so this is checked before the status is
        // read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a host procedure was called at exit; 2: start-up failed";
    }
}

TEST(Unload, ThousandLoadCyclesLeaveNothingBehind) {
    tavhost::TestBroker broker;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        tavhost::PluginLibrary plugin(tavtest::PluginPath());
        ASSERT_EQ(plugin.Initialize(broker.LookupProc()), 1) << "cycle " << cycle;
        plugin.Terminate();
        // Calls are forbidden only while the library unloads and allowed again before the next
        // cycle starts. The count of forbidden calls is kept over all cycles and checked once at
        // the end.
        broker.ForbidCalls(true);
        plugin.Close();
        broker.ForbidCalls(false);
        // Clears at cycles 0, 100 and so on up to 900, which keeps the log from growing through
        // all thousand starts.
        if (cycle % 100 == 0) broker.ClearLog();
    }
    EXPECT_EQ(broker.ForbiddenCallCount(), 0u);
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(0), 0u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(1), 0u);
}

}  // namespace
