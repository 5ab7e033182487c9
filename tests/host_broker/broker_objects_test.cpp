// The broker's counted objects and the procedures over them, called as a plug-in calls them:
// errors, core errors, string atoms, GetMethod on host instances, memory blocks and purge clients.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/test_broker.h"
#include "tests/host_broker/broker_client.h"

namespace {

using tavhost::TestBroker;
using tavtest::BrokerClient;

// Exercises the broker's counted objects through client procedures and checks the outcome with the
// broker's host-side counters. The fixture gives each test a fresh broker and a client for it, so
// counts start at zero and do not carry over. Tests usually create an object through a procedure,
// change its references, and then read the live, reference and misuse counts. Invalid calls are
// made on purpose: the broker is expected to refuse them, raise the misuse count and leave valid
// objects as they were.
class BrokerObjectsTest : public ::testing::Test {
protected:
    // Reads an atom through the client's own GetCString. A null answer becomes "(null)", because a
    // std::string must not be built from a null pointer and because an empty atom has to stay
    // distinguishable from a dead one.
    std::string Text(void* atom) const {
        const char* text = client.GetCString()(atom);
        return text == nullptr ? "(null)" : text;
    }

    TestBroker broker;
    // Must stay declared after broker: members are initialised in declaration order, and this
    // initialiser asks broker for its lookup procedure.
    BrokerClient client{broker};
};

// The reference count runs 1 at creation, 2 after AddRef, 1 after the first release and 0 after
// the second, which frees the error. Of the three numbers 42, 7 and 9, GetID answers the first.
TEST_F(BrokerObjectsTest, NewErrorKeepsTextComponentAndFirstNumberAndIsFreedAtTheLastRelease) {
    void* error = client.NewError()("disk on fire", "TST", 42, 7, 9);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Text(client.GetErrorMessage()(error)), "disk on fire");
    EXPECT_EQ(Text(client.GetComponent()(error)), "TST");
    EXPECT_EQ(client.GetID()(error), 42);
    EXPECT_EQ(broker.LiveErrorCount(), 1u);
    EXPECT_EQ(broker.LiveAtomCount(), 0u) << "the error's own atoms are not a client's";

    client.ErrorAddRef()(error);
    EXPECT_EQ(broker.ErrorRefCount(error), 2u);
    client.ErrorRelease()(error);
    EXPECT_EQ(broker.ErrorRefCount(error), 1u);
    client.ErrorRelease()(error);
    // Asking for the count of a freed handle is allowed on the host side and answers 0 without
    // counting as misuse.
    EXPECT_EQ(broker.ErrorRefCount(error), 0u);
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
    EXPECT_EQ(broker.MisuseCount(), 0u);

    // A freed handle is recognised, never aliased by a newer error.
    void* newer = client.NewError()("newer", "TST", 1, 0, 0);
    // The old handle must differ from the new one, or the three stale calls below would act on the
    // newer error. Release, AddRef and GetErrorMessage on the freed handle each add one misuse,
    // giving 3, while the newer error keeps its single reference.
    EXPECT_NE(newer, error);
    client.ErrorRelease()(error);
    client.ErrorAddRef()(error);
    EXPECT_EQ(client.GetErrorMessage()(error), nullptr);
    EXPECT_EQ(broker.MisuseCount(), 3u);
    EXPECT_EQ(broker.ErrorRefCount(newer), 1u);
    broker.ReleaseError(newer);
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
}

// Null is a silent no-op for the error reference procedures: no count changes and no misuse is
// recorded. The string procedures differ, since AddRef on a null atom does count as misuse.
TEST_F(BrokerObjectsTest, ErrorReferenceProceduresIgnoreNull) {
    void* error = broker.NewError("kept", "TST", 1);
    client.ErrorAddRef()(nullptr);
    client.ErrorRelease()(nullptr);
    client.ErrorRelease()(nullptr);
    EXPECT_EQ(broker.ErrorRefCount(error), 1u);
    EXPECT_EQ(broker.LiveErrorCount(), 1u);
    EXPECT_EQ(broker.MisuseCount(), 0u);
    EXPECT_EQ(broker.ErrorMessage(error), "kept");
    EXPECT_EQ(broker.ErrorComponent(error), "TST");
    EXPECT_EQ(broker.ErrorID(error), 1);

    // Null text and a null component are accepted and read back as empty atoms, so Text gives an
    // empty string here and not "(null)".
    void* untitled = client.NewError()(nullptr, nullptr, 5, 0, 0);
    EXPECT_EQ(Text(client.GetErrorMessage()(untitled)), "");
    EXPECT_EQ(Text(client.GetComponent()(untitled)), "");
}

// An error holds its own reference to its message atom, and GetErrorMessage hands the atom out
// without giving the client one. A client that wants to keep the atom beyond the error must call
// StringAddRef first, and then owes exactly one delete.
TEST_F(BrokerObjectsTest, AnErrorsAtomOutlivesItWhileAClientHoldsItAndCannotBeTakenFromIt) {
    void* error = client.NewError()("message", "TST", 1, 0, 0);
    void* message = client.GetErrorMessage()(error);

    // The client owns no reference yet, so the delete is refused and counted as misuse, and the
    // message stays readable through the error.
    client.DeleteStringAtom()(message);  // would take the error's own reference
    EXPECT_EQ(broker.MisuseCount(), 1u);
    EXPECT_EQ(Text(client.GetErrorMessage()(error)), "message");

    client.StringAddRef()(message);
    // The live atom count covers atoms on which a client holds a reference. The same atom was not
    // counted while only the error held it.
    EXPECT_EQ(broker.LiveAtomCount(), 1u);
    client.ErrorRelease()(error);
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
    EXPECT_EQ(Text(message), "message") << "the client's reference keeps the atom";
    client.DeleteStringAtom()(message);
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    EXPECT_EQ(broker.AtomRefCount(message), 0u);
    // Still the one misuse from the early delete. The last delete matched the client's own AddRef
    // and was valid.
    EXPECT_EQ(broker.MisuseCount(), 1u);
}

// Core errors exist for the broker's whole life, and the same index gives the same handle. Each
// successful GetCoreError adds one extra reference that the caller must release, tracked apart
// from the broker's own.
TEST_F(BrokerObjectsTest, CoreErrorsAreBrokerOwnedAndEachGetCoreErrorHandsOneExtraReference) {
    const auto getCoreError = client.GetCoreError();
    void* general = getCoreError(0);
    void* outOfMemory = getCoreError(1);
    ASSERT_NE(general, nullptr);
    ASSERT_NE(outOfMemory, nullptr);
    EXPECT_NE(general, outOfMemory);
    EXPECT_EQ(getCoreError(0), general);
    // Index 0 was asked for twice, once for general and once inside the comparison above, so it
    // has 2 extra references. Index 1 was asked for once.
    EXPECT_EQ(broker.CoreErrorExtraRefs(0), 2u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(1), 1u);
    EXPECT_EQ(broker.LiveErrorCount(), 0u) << "core errors are not counted as live errors";
    EXPECT_EQ(Text(client.GetComponent()(general)), "KEB");
    EXPECT_EQ(client.GetID()(general), TestBroker::kCoreErrorGeneral);
    EXPECT_EQ(Text(client.GetComponent()(outOfMemory)), "DOZ");
    EXPECT_EQ(client.GetID()(outOfMemory), TestBroker::kCoreErrorOutOfMemory);
    // Only 0 and 1 are valid indices. The values just outside that range answer null and hand out
    // no reference.
    EXPECT_EQ(getCoreError(2), nullptr);
    EXPECT_EQ(getCoreError(-1), nullptr);

    // Two releases use up the 2 extra references. The third would take the broker's own, so it is
    // refused, the count stays at 0 and one misuse is recorded. The error remains readable
    // afterwards.
    for (int i = 0; i < 3; ++i) client.ErrorRelease()(general);  // one more than was handed out
    client.ErrorRelease()(outOfMemory);
    EXPECT_EQ(broker.CoreErrorExtraRefs(0), 0u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(1), 0u);
    EXPECT_EQ(broker.MisuseCount(), 1u) << "the broker's own reference is refused";
    EXPECT_EQ(Text(client.GetErrorMessage()(general)), "unspecified broker failure");

    // The switch affects one index and only what GetCoreError answers. A null answer hands out no
    // reference, so the extra count stays 0, and the same handle returns once the switch is off.
    broker.SetCoreErrorNull(0, true);
    EXPECT_EQ(getCoreError(0), nullptr);
    EXPECT_EQ(getCoreError(1), outOfMemory) << "only the one asked for is null";
    EXPECT_EQ(broker.CoreErrorExtraRefs(0), 0u);
    broker.SetCoreErrorNull(0, false);
    EXPECT_EQ(getCoreError(0), general);
}

// The atom owns a copy of its text, so changing the source array afterwards must not show.
// Creation gives one reference and AddRef a second, so it takes two deletes to free the atom.
TEST_F(BrokerObjectsTest, StringAtomsCopyTheirTextAndAreCountedUntilTheLastDelete) {
    char source[] = "DataStore";
    void* atom = client.NewStringAtom()(source);
    ASSERT_NE(atom, nullptr);
    source[0] = 'X';
    EXPECT_EQ(Text(atom), "DataStore");
    EXPECT_EQ(broker.LiveAtomCount(), 1u);

    client.StringAddRef()(atom);
    EXPECT_EQ(broker.AtomRefCount(atom), 2u);
    client.DeleteStringAtom()(atom);
    EXPECT_EQ(Text(atom), "DataStore");
    client.DeleteStringAtom()(atom);
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    EXPECT_EQ(broker.MisuseCount(), 0u);

    // Three misuses follow: reading a freed atom, deleting it again, and adding a reference to
    // null. The read also answers null, so a caller cannot mistake a dead atom for an empty one.
    EXPECT_EQ(client.GetCString()(atom), nullptr);
    client.DeleteStringAtom()(atom);
    client.StringAddRef()(nullptr);
    EXPECT_EQ(broker.MisuseCount(), 3u);
}

// Null text and a switched-on failure both answer null and leave no live atom. An empty string is
// valid text and yields a real atom that must be deleted.
TEST_F(BrokerObjectsTest, NewStringAtomAnswersNullOnFailure) {
    EXPECT_EQ(client.NewStringAtom()(nullptr), nullptr);
    broker.FailNewStringAtom(true);
    EXPECT_EQ(client.NewStringAtom()("refused"), nullptr);
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    broker.FailNewStringAtom(false);
    void* atom = client.NewStringAtom()("");
    EXPECT_EQ(Text(atom), "");
    client.DeleteStringAtom()(atom);
}

TEST_F(BrokerObjectsTest, GetMethodFindsInstanceMethodsByBothNamesAndReportsWhatIsMissing) {
    // The addresses of these two integers stand in for method procedures. They are only compared
    // and must not be called.
    int getBlock = 0, getNextBlock = 0;
    void* dataStore = broker.NewInstance({{"GetBlock", "KEBDataStoreGetBlockProcV2", &getBlock},
                                          {"GetNextBlock", "KEBDataBlockStreamGetNextBlockProc", &getNextBlock}});
    // Deleted straight away, so the handle is one the broker has issued but does not know as an
    // instance. It serves the "unknown instance" case.
    void* staleAtom = client.NewStringAtom()("stale");
    client.DeleteStringAtom()(staleAtom);

    // One GetMethod call and its expected result. A method is matched by name and procedure type
    // together, so the right name with another type counts as missing. The optional flag decides
    // whether a missing method is an error; it does not suppress an injected failure or an unknown
    // instance.
    struct Case {
        const char* what;
        void* instance;
        const char* method;
        const char* procType;
        bool optional;
        bool injectFailure;
        void* expectedProc;
        const char* expectedComponent;  // null: no error
        int32_t expectedID;
    };
    const char* kKEB = keb::kBrokerInterface;
    const Case cases[] = {
        {"found, required", dataStore, "GetBlock", "KEBDataStoreGetBlockProcV2", false, false, &getBlock, nullptr, 0},
        {"found, optional", dataStore, "GetNextBlock", "KEBDataBlockStreamGetNextBlockProc", true, false,
         &getNextBlock, nullptr, 0},
        {"missing, optional", dataStore, "Rewind", "KEBDataBlockStreamRewindProc", true, false, nullptr, nullptr, 0},
        {"missing, required", dataStore, "Rewind", "KEBDataBlockStreamRewindProc", false, false, nullptr, kKEB,
         TestBroker::kErrorMissingMethod},
        {"wrong procedure type", dataStore, "GetBlock", "KEBDataStoreGetBlockProc", false, false, nullptr, kKEB,
         TestBroker::kErrorMissingMethod},
        {"injected failure", dataStore, "GetBlock", "KEBDataStoreGetBlockProcV2", true, true, nullptr, "DOZ", 1},
        {"unknown instance", staleAtom, "GetBlock", "KEBDataStoreGetBlockProcV2", true, false, nullptr, kKEB,
         TestBroker::kErrorBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The injected failure wins even though the method exists: the procedure comes back null
        // with the given component and number. It is armed just before the call and cleared just
        // after it, so it cannot leak into the next case.
        if (c.injectFailure) broker.FailGetMethodWith("DOZ", 1);
        void* method = client.NewStringAtom()(c.method);
        void* procType = client.NewStringAtom()(c.procType);
        // Starts as a non-null address so that the cases expecting null prove GetMethod writes the
        // out parameter on failure too, and does not leave the old value in place.
        void* proc = &getBlock;  // must be overwritten
        void* error = client.GetMethod()(&proc, c.instance, method, procType, c.optional ? 1 : 0);
        broker.ClearGetMethodFailure();

        EXPECT_EQ(proc, c.expectedProc);
        if (c.expectedComponent == nullptr) {
            EXPECT_EQ(error, nullptr);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(broker.ErrorComponent(error), c.expectedComponent);
            EXPECT_EQ(broker.ErrorID(error), c.expectedID);
            EXPECT_EQ(broker.ErrorRefCount(error), 1u) << "the caller owns the one reference";
            // Releasing here balances the one reference GetMethod handed over. Together with the
            // two atom deletes below, it lets the zero counts after the loop show that GetMethod
            // keeps nothing.
            client.ErrorRelease()(error);
        }
        client.DeleteStringAtom()(method);
        client.DeleteStringAtom()(procType);
    }
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
}

// Both calls pass optional as 1, yet still produce an error: the flag excuses a missing method,
// not a bad argument.
TEST_F(BrokerObjectsTest, GetMethodRefusesAMissingOutParameterOrAStaleAtomWithAnError) {
    void* instance = broker.NewInstance({});
    void* name = client.NewStringAtom()("GetBlock");
    void* stale = client.NewStringAtom()("stale");
    client.DeleteStringAtom()(stale);

    void* noPlace = client.GetMethod()(nullptr, instance, name, name, 1);
    // Points at itself just to be non-null, so the null check below shows that the out parameter
    // is cleared even when an atom is stale.
    void* proc = &proc;
    void* staleName = client.GetMethod()(&proc, instance, stale, name, 1);
    EXPECT_EQ(proc, nullptr);
    for (void* error : {noPlace, staleName}) {
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(broker.ErrorID(error), TestBroker::kErrorBadArgument);
        EXPECT_FALSE(broker.ErrorMessage(error).empty());
        broker.ReleaseError(error);
    }
    // One misuse for the null out parameter and one for the stale atom. Deleting the stale atom
    // during setup was its valid last delete and adds nothing.
    EXPECT_EQ(broker.MisuseCount(), 2u);
    client.DeleteStringAtom()(name);
}

TEST_F(BrokerObjectsTest, ContainerOffsetAndMultiThreadingAnswerFixedValues) {
    const auto offset = client.Get<KEBGetOffsetToPrimaryInstProc>(
        keb::kContainerInterface, keb::kContainerMethods[keb::kContainerGetOffsetToPrimaryInstance]);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(client.Bootstrap<tavhost::BrokerIsMultiThreadedProc>(keb::kIsMultiThreaded)(), 1);
}

TEST_F(BrokerObjectsTest, MemoryBlocksAreRealAndKnowTheirSize) {
    // The memory procedures are picked by bare slot number, so each cast relies on the order of
    // kMemoryMethods: allocate, reallocate, free, block size. Reordering that table would call a
    // procedure through the wrong type.
    const auto memAlloc = client.Get<tavhost::BrokerMemAllocProc>(keb::kMemoryInterface, keb::kMemoryMethods[0]);
    const auto memRealloc = client.Get<tavhost::BrokerMemReallocProc>(keb::kMemoryInterface, keb::kMemoryMethods[1]);
    const auto memFree = client.Get<tavhost::BrokerMemFreeProc>(keb::kMemoryInterface, keb::kMemoryMethods[2]);
    const auto blockSize = client.Get<tavhost::BrokerMemGetBlockSizeProc>(keb::kMemoryInterface, keb::kMemoryMethods[3]);

    auto* block = static_cast<char*>(memAlloc(10));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789", 10);
    EXPECT_EQ(blockSize(block), 10u);
    // Growing from 10 to 4000 bytes may move the block, so the old pointer is replaced and only
    // the first 10 bytes have defined content.
    block = static_cast<char*>(memRealloc(block, 4000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 10), "0123456789");
    EXPECT_EQ(blockSize(block), 4000u);
    // A request for zero bytes still gives a real block that is counted and must be freed.
    // Reallocating null acts as a fresh allocation.
    void* empty = memAlloc(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(blockSize(empty), 0u);
    void* fromNull = memRealloc(nullptr, 3);
    EXPECT_EQ(blockSize(fromNull), 3u);
    // The three blocks are the reallocated one, the empty one and the one made from null.
    // Reallocation replaces a block and does not add one.
    EXPECT_EQ(broker.LiveBlockCount(), 3u);

    memFree(block);
    memFree(empty);
    memFree(fromNull);
    memFree(nullptr);
    EXPECT_EQ(broker.LiveBlockCount(), 0u);
    EXPECT_EQ(broker.MisuseCount(), 0u);

    // A stack address the broker did not allocate. Free, size and reallocate must recognise it
    // without touching the memory, answering 0 or null where they have a result, and each counts
    // one misuse.
    char foreign[8];
    memFree(foreign);
    EXPECT_EQ(blockSize(foreign), 0u);
    EXPECT_EQ(memRealloc(foreign, 16), nullptr);
    EXPECT_EQ(broker.MisuseCount(), 3u);
}

// PurgeA and PurgeB do nothing; the test needs two different addresses of the right type to find
// in the list.
void PurgeA() {}
void PurgeB() {}

TEST_F(BrokerObjectsTest, CacheKeepsTheListOfPurgeClients) {
    const auto add = client.Get<KEBCacheAddRemoveClientPurgeProcV2>(keb::kCacheInterface,
                                                                    keb::kCacheMethods[keb::kCacheAddClientPurge]);
    const auto remove = client.Get<KEBCacheAddRemoveClientPurgeProcV2>(
        keb::kCacheInterface, keb::kCacheMethods[keb::kCacheRemoveClientPurge]);
    // Add and remove have the same procedure type, so a wrong table index would compile. This
    // check stops the test if both names lead to one procedure.
    ASSERT_NE(add, remove);
    add(&PurgeA, 0);
    add(&PurgeB, 0);
    EXPECT_EQ(broker.PurgeClients(), (std::vector<tavhost::BrokerPurgeProc>{&PurgeA, &PurgeB}));
    remove(&PurgeA, 0);
    EXPECT_EQ(broker.PurgeClients(), (std::vector<tavhost::BrokerPurgeProc>{&PurgeB}));
    // Removing a client that is no longer listed and adding null are the two misuses counted
    // below. Neither changes the list.
    remove(&PurgeA, 0);  // not a client any more
    add(nullptr, 0);
    EXPECT_EQ(broker.MisuseCount(), 2u);
    remove(&PurgeB, 0);
    EXPECT_TRUE(broker.PurgeClients().empty());
}

// Many threads at once through the procedures: every reference and every log entry accounted for.
TEST_F(BrokerObjectsTest, ConcurrentClientsLoseNoReferenceAndNoLogEntry) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    // Procedures are looked up before ClearLog because the client's lookups are logged too, and
    // would otherwise upset the exact log size checked at the end.
    const auto newAtom = client.NewStringAtom();
    const auto addRefAtom = client.StringAddRef();
    const auto deleteAtom = client.DeleteStringAtom();
    const auto newError = client.NewError();
    const auto addRefError = client.ErrorAddRef();
    const auto releaseError = client.ErrorRelease();
    const auto getCoreError = client.GetCoreError();
    const HostLookupProc lookup = broker.LookupProc();
    broker.ClearLog();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                void* atom = newAtom("shared");
                addRefAtom(atom);
                deleteAtom(atom);
                deleteAtom(atom);
                void* error = newError("e", "TST", round, 0, 0);
                addRefError(error);
                releaseError(error);
                releaseError(error);
                // Alternates between core errors 0 and 1, so threads compete for the same two
                // counters. Each reference is released at once, and both extra counts must end at
                // 0.
                releaseError(getCoreError(round % 2));
                lookup(keb::kErrorInterface, "NewError", "KEBNewErrorProc");
            }
        });
    }
    // All threads must finish before the counters are read, and before the locals they captured by
    // reference go away.
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(0), 0u);
    EXPECT_EQ(broker.CoreErrorExtraRefs(1), 0u);
    EXPECT_EQ(broker.MisuseCount(), 0u);
    // Each round logs 11 entries: four atom calls, four error calls, GetCoreError with its
    // release, and one lookup. That makes 8 * 500 * 11 = 44000.
    EXPECT_EQ(broker.Log().size(), size_t(kThreads) * kRounds * 11);
}

}  // namespace
