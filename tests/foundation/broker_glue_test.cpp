// The plug-in's broker glue on its own sources linked statically: error and atom holders,
// the lookup policy, table acquisition, method-set fetches and the client registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "broker/errors.h"
#include "broker/registry_nodes.h"
#include "broker/interface_table.h"
#include "broker/host_binding.h"
#include "entry/process_state.h"
#include "host/testing/test_broker.h"
#include "tav/tav.h"

namespace {

using KEB_T_NMT::CKEBError;
using tavhost::BrokerEvent;

// A started library against a fresh broker.
class BrokerGlue : public ::testing::Test {
protected:
    // The log is cleared after start-up, so the counts a test reads cover only its own calls.
    // Start-up has already looked up procedures, fetched the core errors and registered the
    // plug-in's interfaces by then.
    void SetUp() override {
        broker_ = std::make_unique<tavhost::TestBroker>();
        ASSERT_EQ(TAVInitialize(broker_->LookupProc()), 1);
        broker_->ClearLog();
    }
    // Shut-down comes first because it releases the core errors through the broker, which must
    // still exist at that point.
    void TearDown() override {
        TAVTerminate();
        broker_.reset();
    }

    // Counts finished calls, not lookups: both the interface and the method have to match. The log
    // is copied into a local first, so begin and end belong to the same container.
    size_t Calls(const std::string& interfaceName, const std::string& method) const {
        const auto log = broker_->Log();
        return size_t(std::count_if(log.begin(), log.end(), [&](const BrokerEvent& e) {
            return e.kind == BrokerEvent::Kind::Call && e.interfaceName == interfaceName && e.method == method;
        }));
    }
    // Counts every procedure the broker was asked for, whatever its interface, so one full table
    // fill adds as many as the table has slots.
    size_t Lookups() const {
        const auto log = broker_->Log();
        return size_t(std::count_if(log.begin(), log.end(),
                                    [](const BrokerEvent& e) { return e.kind == BrokerEvent::Kind::Lookup; }));
    }

    std::unique_ptr<tavhost::TestBroker> broker_;
};

// A holder without an error still goes through the broker: it passes null on instead of skipping
// the call. Its ID reads 0, yet it does not match component "KEB" with ID 0, because there is no
// error to compare.
TEST_F(BrokerGlue, NullErrorHolderCopiesWithNullReferenceCalls) {
    {
        const CKEBError empty;
        EXPECT_STREQ(empty.what(), "Invalid CKEBError");
        EXPECT_EQ(empty.ID(), 0);
        EXPECT_FALSE(empty.IsComponentError("KEB", 0));
        const CKEBError copy(empty);
        EXPECT_EQ(copy.Handle(), nullptr);
    }
    // Counted after the inner scope has closed: the copy constructor made the one AddRef, and the
    // destructors of both holders made the two Releases.
    EXPECT_EQ(Calls("KEBErrorInterface", "AddRef"), 1u);
    EXPECT_EQ(Calls("KEBErrorInterface", "Release"), 2u);
}

// Follows one error's reference count through its holders: 1 when adopted, 2 while a copy lives, 1
// again, 2 after an assignment, 2 after self-assignment, and 0 once the holders are gone.
TEST_F(BrokerGlue, ErrorHolderCountsItsReferences) {
    void* error = broker_->NewError("it broke", "XYZ", 7);
    {
        // Adopt takes over the reference that NewError handed out and adds none, so the test
        // itself must not release the error.
        const CKEBError held = CKEBError::Adopt(error);
        {
            const CKEBError copy(held);
            EXPECT_EQ(broker_->ErrorRefCount(error), 2u);
            EXPECT_STREQ(copy.what(), "it broke");
            EXPECT_STREQ(copy.Component().Text(), "XYZ");
            EXPECT_EQ(copy.ID(), 7);
            EXPECT_TRUE(copy.IsComponentError("XYZ", 7));
            EXPECT_FALSE(copy.IsComponentError("XYZ", 8));
            // The component comparison is case-sensitive, so "xyz" does not match "XYZ" even
            // though the ID does.
            EXPECT_FALSE(copy.IsComponentError("xyz", 7));
        }
        EXPECT_EQ(broker_->ErrorRefCount(error), 1u);

        CKEBError assigned;
        assigned = held;
        EXPECT_EQ(broker_->ErrorRefCount(error), 2u);
        const CKEBError& alias = assigned;
        // With a clean log, the Release count below belongs to the self-assignment alone. The
        // reference count by itself could not tell "did nothing" from an AddRef and Release that
        // cancel out.
        broker_->ClearLog();
        assigned = alias;  // self-assignment changes nothing
        EXPECT_EQ(broker_->ErrorRefCount(error), 2u);
        EXPECT_EQ(Calls("KEBErrorInterface", "Release"), 0u);
    }
    EXPECT_EQ(broker_->ErrorRefCount(error), 0u);
    EXPECT_EQ(broker_->LiveErrorCount(), 0u);
    // Component() hands back an atom holder, so this also shows that the temporary made for the
    // text comparison gave its atom back.
    EXPECT_EQ(broker_->LiveAtomCount(), 0u);
}

struct ThrownError {
    const char* component;
    int32_t id;
    // Selects the expected exception: std::bad_alloc when true, CKEBError when false.
    bool outOfMemory;
};

std::ostream& operator<<(std::ostream& out, const ThrownError& e) { return out << e.component << "/" << e.id; }

class ThrowKEBErrorCase : public ::testing::TestWithParam<ThrownError> {};

// ThrowKEBError consumes the caller's reference. A CKEBError carries it onward, while a
// std::bad_alloc has no place for a handle, so the error must already be released when that one is
// thrown. Either way no error is left once the handler ends.
TEST_P(ThrowKEBErrorCase, RaisesTheMatchingExceptionWithOneReference) {
    tavhost::TestBroker broker;
    ASSERT_EQ(TAVInitialize(broker.LookupProc()), 1);
    const ThrownError& c = GetParam();
    void* error = broker.NewError("broker message", c.component, c.id);
    try {
        tav::ThrowKEBError(error);
    } catch (const CKEBError& thrown) {
        EXPECT_FALSE(c.outOfMemory);
        EXPECT_EQ(thrown.Handle(), error);
        EXPECT_EQ(broker.ErrorRefCount(error), 1u) << "the exception holds the one reference handed over";
        EXPECT_STREQ(thrown.what(), "broker message");
    } catch (const std::bad_alloc& thrown) {
        EXPECT_TRUE(c.outOfMemory);
        // The usual libstdc++ and libc++ text for a plain std::bad_alloc is "std::bad_alloc", so
        // this different text has to come from a class derived from it.
        EXPECT_STREQ(thrown.what(), "bad allocation");
    }
    EXPECT_EQ(broker.LiveErrorCount(), 0u) << "the error is released exactly once";
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    TAVTerminate();
}

// Only the pair DOZ and 1 means out of memory. The other cases change one part each: the ID, the
// letter case of the component, and the component itself.
INSTANTIATE_TEST_SUITE_P(Components, ThrowKEBErrorCase,
                         ::testing::Values(ThrownError{"DOZ", 1, true}, ThrownError{"DOZ", 2, false},
                                           ThrownError{"doz", 1, false}, ThrownError{"KEB", 1, false}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the parts are joined with an underscore and not with the
                             // slash used for printing.
                             return std::string(info.param.component) + "_" + std::to_string(info.param.id);
                         });

// The second constructor argument decides who pays for the reference: with false the holder adds
// its own, with true it takes over one that the caller already owns. Both kinds release one
// reference when destroyed.
TEST_F(BrokerGlue, StringAtomAdoptsOrTakesAReference) {
    const auto addRef = broker_->FindAs<KEBAddRefStringAtomProc>("KEBStringInterface", "AddRef",
                                                                 "KEBAddRefStringAtomProc");
    ASSERT_NE(addRef, nullptr);
    {
        const tav::CKEBStringAtom owner("name");
        EXPECT_STREQ(owner.Text(), "name");
        EXPECT_EQ(broker_->LiveAtomCount(), 1u);
        { const tav::CKEBStringAtom shared(owner.Atom(), false); }  // takes and drops its own
        EXPECT_EQ(broker_->LiveAtomCount(), 1u);
        // Adopting needs a reference to give away. This call lifts the count from 1 to 2 and the
        // adopting holder drops it back to 1; without it that holder would release the owner's
        // only reference and leave the owner with a dead atom.
        addRef(owner.Atom());
        { const tav::CKEBStringAtom adopted(owner.Atom(), true); }  // drops the reference it adopted
        { const tav::CKEBStringAtom copy(owner); }
        const tav::CKEBStringAtom none(nullptr, false);
        EXPECT_EQ(none.Text(), nullptr);
    }
    EXPECT_EQ(broker_->LiveAtomCount(), 0u);
    // Making an atom from null text is reported as an allocation failure, unlike wrapping a null
    // atom, which gives an empty holder.
    EXPECT_THROW(tav::CKEBStringAtom(static_cast<const char*>(nullptr)), std::bad_alloc);
}

// The same lookup has two failure styles. While the library is ready, a missing procedure raises
// the broker's error; while it is unbound, the answer is null and the host is not contacted.
TEST_F(BrokerGlue, MissingProcedureThrowsOnceReadyAndIsQuietWhileUnbound) {
    try {
        tav::LookupProcedure("NoSuchInterface", "Method", "Proc");
        ADD_FAILURE() << "no exception";
    } catch (const CKEBError& error) {
        EXPECT_STREQ(error.Component().Text(), "KEB");
        // The caught exception still holds the error here. It is destroyed at the end of the
        // handler, which is why the count is 0 right after it.
        EXPECT_EQ(broker_->LiveErrorCount(), 1u);
    }
    EXPECT_EQ(broker_->LiveErrorCount(), 0u);

    TAVTerminate();
    broker_->ClearLog();
    EXPECT_EQ(tav::LookupProcedure("NoSuchInterface", "Method", "Proc"), nullptr);
    // The host does offer this procedure, so the null comes from the unbound state and not from a
    // failed search.
    EXPECT_EQ(tav::LookupProcedure("KEB", "KEBReportError", "KEBReportError"), nullptr);
    EXPECT_TRUE(broker_->Log().empty());
    ASSERT_EQ(TAVInitialize(broker_->LookupProc()), 1);
}

// The position in this array is the slot number, and a fill runs from the highest slot down, so
// "First" is the last one asked for.
constexpr TAVMethodName kTestMethods[3] = {{"First", "FirstProc"}, {"Second", "SecondProc"}, {"Third", "ThirdProc"}};
extern "C" void SomeProc() {}

TEST_F(BrokerGlue, TableFillsLastFirstAndRefillsWhenTheCountChanges) {
    static tav::FixedInterfaceTable<3> table("TestInterface", kTestMethods);
    void* proc = reinterpret_cast<void*>(&SomeProc);
    broker_->Register("TestInterface", "Second", "SecondProc", proc);
    broker_->Register("TestInterface", "Third", "ThirdProc", proc);

    // Ready, with "First" missing: the lookup throws after filling slots 2 and 1.
    EXPECT_THROW(table.Acquire(), CKEBError);
    EXPECT_EQ(table.Slot(2), proc);
    EXPECT_EQ(table.Slot(1), proc);
    // A partial fill does not count as filled. The next Acquire therefore asks for all three
    // again, including the two already found.
    EXPECT_FALSE(table.IsFilled());

    broker_->Register("TestInterface", "First", "FirstProc", proc);
    broker_->ClearLog();
    EXPECT_EQ(table.Acquire(), &table);
    EXPECT_EQ(Lookups(), 3u);
    broker_->ClearLog();
    EXPECT_EQ(table.Acquire(), &table);
    EXPECT_EQ(Lookups(), 0u) << "an unchanged count means no lookup";

    // Removing an interface moves the broker's unregister count, and that count is all a table
    // compares. An unrelated interface is thus enough to make this table look up its three
    // procedures again.
    broker_->Register("Other", "M", "P", proc);
    broker_->UnregisterInterface("Other");
    broker_->ClearLog();
    EXPECT_EQ(table.Acquire(), &table);
    EXPECT_EQ(Lookups(), 3u);
    EXPECT_EQ(table.Stamp(), broker_->UnregisterCount());

    // Unbound, a stale table yields null without asking the host.
    broker_->UnregisterInterface("TestInterface");
    TAVTerminate();
    broker_->ClearLog();
    EXPECT_EQ(table.Acquire(), nullptr);
    // Slot 0 was filled by the earlier Acquire, so null here shows that the old pointer is not
    // left behind.
    EXPECT_EQ(table.Slot(0), nullptr);
    EXPECT_TRUE(broker_->Log().empty());
    ASSERT_EQ(TAVInitialize(broker_->LookupProc()), 1);
}

TEST_F(BrokerGlue, RegisteringNothingSucceedsWithoutTheBroker) {
    // Start-up has already registered procedures and ClearLog does not reset this counter, so the
    // test compares with a starting value instead of zero.
    const uint32_t before = broker_->RegisterCallCount();
    EXPECT_TRUE(tav::RegisterProcedures("TAVNothingInterface", nullptr, 0));
    EXPECT_EQ(broker_->RegisterCallCount(), before);
}

TEST_F(BrokerGlue, FetchMethodsHonoursTheRequiredFlagAndBrokerErrors) {
    tav::MethodSetNode streams(keb::kDataBlockStreamMethods);
    void* rewind = reinterpret_cast<void*>(&SomeProc);
    // The host knows GetNextBlock but has no procedure for it: GetMethod answers null, no error.
    void* instance = broker_->NewInstance({{"GetNextBlock", "KEBDataBlockStreamGetNextBlockProc", nullptr},
                                           {"Rewind", "KEBDataBlockStreamRewindProc", rewind}});
    // Both slots start with a non-null marker, so a slot that was set to null can be told apart
    // from one that was never written.
    void* procs[2] = {&procs, &procs};

    // With the flag off, a null procedure is an acceptable answer: it is stored and the fetch goes
    // on to Rewind in slot 1.
    EXPECT_TRUE(streams.FetchMethods(instance, false, procs));
    EXPECT_EQ(procs[0], nullptr);
    EXPECT_EQ(procs[1], rewind);

    procs[0] = procs[1] = &procs;
    EXPECT_FALSE(streams.FetchMethods(instance, true, procs));
    EXPECT_EQ(procs[0], nullptr);
    EXPECT_EQ(procs[1], &procs) << "methods after the missing one are not fetched";

    // A required method the host does not know at all: the broker's error is thrown.
    void* bare = broker_->NewInstance({});
    EXPECT_THROW(streams.FetchMethods(bare, true, procs), CKEBError);
    // The flag is false in both forced failures, yet both throw: it excuses a null procedure, not
    // an error from the broker. DOZ with 1 becomes std::bad_alloc and KEB with 9 a CKEBError, the
    // same mapping ThrowKEBError uses.
    broker_->FailGetMethodWith("DOZ", 1);
    EXPECT_THROW(streams.FetchMethods(instance, false, procs), std::bad_alloc);
    broker_->FailGetMethodWith("KEB", 9);
    EXPECT_THROW(streams.FetchMethods(instance, false, procs), CKEBError);
    broker_->ClearGetMethodFailure();

    EXPECT_EQ(broker_->LiveAtomCount(), 0u) << "name atoms are released on every path";
    EXPECT_EQ(broker_->LiveErrorCount(), 0u);
}

TEST_F(BrokerGlue, StaticNodesAreLinkedNewestFirst) {
    std::vector<int32_t> methodCounts;  // -1 for an instance-list node
    for (tav::ClientNode* node = tav::gState.registry.first; node != nullptr; node = node->Next()) {
        const auto* methods = dynamic_cast<const tav::MethodSetNode*>(node);
        methodCounts.push_back(methods != nullptr ? methods->MethodCount() : -1);
        if (node->Next() != nullptr) {
            EXPECT_EQ(node->Next()->Previous(), node);
        }
    }
    // Adding a static node, or changing the order in which they are constructed, changes this list
    // and the count below.
    EXPECT_EQ(methodCounts, (std::vector<int32_t>{2, 1, -1, -1, -1}));
    EXPECT_EQ(tav::gState.registry.count, 5);
}

TEST_F(BrokerGlue, CoreErrorsAreHeldOnceAndReleasedOnce) {
    EXPECT_EQ(broker_->CoreErrorExtraRefs(0), 1u);
    EXPECT_EQ(broker_->CoreErrorExtraRefs(1), 1u);
    // Releasing also empties the handles, so the second call has nothing left to give back. The
    // errors are then acquired again, which leaves the library as TearDown expects it.
    tav::ReleaseCoreErrors();
    EXPECT_EQ(broker_->CoreErrorExtraRefs(0), 0u);
    tav::ReleaseCoreErrors();  // only null handles pass now
    EXPECT_EQ(broker_->CoreErrorExtraRefs(0), 0u);
    EXPECT_EQ(broker_->CoreErrorExtraRefs(1), 0u);
    EXPECT_TRUE(tav::AcquireCoreErrors());
    EXPECT_EQ(broker_->CoreErrorExtraRefs(0), 1u);
}

TEST(DOZExceptionTest, KeepsItsLiteral) {
    const DOZException e("couldn't init CTIZ");
    const DOZException copy(e);
    EXPECT_STREQ(copy.what(), "couldn't init CTIZ");
    // Comparing the pointers shows that a copy shares the text and does not duplicate it. The
    // message must therefore outlive every copy, as a string literal does.
    EXPECT_EQ(copy.what(), e.what());
}

// A node that records what the registry passes do to it.
class RecordingNode : public tav::ClientNode {
public:
    enum class Mode { kStarts, kRefuses, kThrows };
    // The base constructor links the node before name_, journal_ and mode_ are set, so no pass may
    // run over the registry while a node is being constructed.
    RecordingNode(tav::ClientRegistry& registry, Link where, char name, std::string& journal, Mode mode = Mode::kStarts)
        : ClientNode(registry, where), name_(name), journal_(journal), mode_(mode) {}
    bool Start() override {
        // The entry is written before the node refuses or throws, so a failed start still shows up
        // in the journal.
        journal_ += std::string("start ") + name_ + ";";
        if (mode_ == Mode::kThrows) throw std::runtime_error("start failed");
        return mode_ == Mode::kStarts;
    }
    void Stop() override { journal_ += std::string("stop ") + name_ + ";"; }
    void Detach() override { journal_ += std::string("detach ") + name_ + ";"; }

private:
    char name_;
    // Held by reference, so the journal has to outlive the node. The tests declare it first for
    // that reason.
    std::string& journal_;
    Mode mode_;
};

using Link = tav::ClientNode::Link;
using Mode = RecordingNode::Mode;

TEST(ClientRegistryTest, HeadAndTailLinkingAndUnlinking) {
    tav::ClientRegistry registry;
    std::string journal;
    {
        RecordingNode a(registry, Link::kTail, 'a', journal);
        RecordingNode b(registry, Link::kTail, 'b', journal);
        // The list is a, b after the two tail links; c goes in front and d behind, giving c, a, b,
        // d. Passes visit it from the head, which is the order the journal shows.
        RecordingNode c(registry, Link::kHead, 'c', journal);
        {
            RecordingNode d(registry, Link::kTail, 'd', journal);
            EXPECT_EQ(registry.count, 4);
            registry.DetachPass();
            EXPECT_EQ(journal, "detach c;detach a;detach b;detach d;");
        }
        journal.clear();
        // The destructor of d has already unlinked it, so the pass reaches only c, a and b.
        registry.StopPass();
        EXPECT_EQ(journal, "stop c;stop a;stop b;");
    }
    EXPECT_EQ(registry.first, nullptr);
    EXPECT_EQ(registry.count, 0);
}

TEST(ClientRegistryTest, FailedStartRollsBackTheNodesBeforeIt) {
    for (const Mode failure : {Mode::kRefuses, Mode::kThrows}) {
        tav::ClientRegistry registry;
        std::string journal;
        RecordingNode a(registry, Link::kTail, 'a', journal);
        RecordingNode b(registry, Link::kTail, 'b', journal);
        RecordingNode c(registry, Link::kTail, 'c', journal, failure);
        RecordingNode d(registry, Link::kTail, 'd', journal);
        EXPECT_FALSE(registry.StartPass());
        // The node that failed is not stopped, d is never reached, and a and b are stopped from
        // the head, not in reverse. A throwing Start counts as a refusal: StartPass catches the
        // exception and answers false.
        EXPECT_EQ(journal, "start a;start b;start c;stop a;stop b;");
    }
    tav::ClientRegistry registry;
    std::string journal;
    RecordingNode a(registry, Link::kHead, 'a', journal);
    RecordingNode b(registry, Link::kHead, 'b', journal);
    EXPECT_TRUE(registry.StartPass());
    EXPECT_EQ(journal, "start b;start a;");
}

// An instance that notes its own destruction.
class NotedInstance : public tav::ListedInstance {
public:
    NotedInstance(tav::InstanceList& list, int id, std::vector<int>& destroyed)
        : ListedInstance(list), id_(id), destroyed_(destroyed) {}
    // Runs before the base class destructor, so the ID is noted while the instance's own members
    // are still alive.
    ~NotedInstance() override { destroyed_.push_back(id_); }

private:
    int id_;
    std::vector<int>& destroyed_;
};

TEST(InstanceListTest, StopDestroysFromTheHeadAndDetachAbandons) {
    std::vector<int> destroyed;
    tav::InstanceList list;
    {
        tav::InstanceListNode node(list);
        // Made with new and not kept in a variable, because the list owns them until Stop destroys
        // them. Each one enters at the head, so 3 goes first.
        for (int id = 1; id <= 3; ++id) new NotedInstance(list, id, destroyed);
        node.Stop();
        EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
        EXPECT_EQ(list.first, nullptr);

        auto* kept = new NotedInstance(list, 4, destroyed);
        node.Detach();
        EXPECT_EQ(list.first, nullptr);
        node.Stop();
        EXPECT_EQ(destroyed.size(), 3u) << "a detached instance is no longer the node's";
        // After Detach the list no longer owns the instance, so the test deletes it. Its
        // destructor must cope with being on no list and leave the head null.
        delete kept;
        EXPECT_EQ(list.first, nullptr);
    }
}

}  // namespace
