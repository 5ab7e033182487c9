// Applying the overprint transform through the loaded plug-in, on the recording engine: the
// engine descriptors as ApplyGeneral receives them, the channel limit, the pass-through
// values and the reference taken for the call.
#include <cstring>

#include "transform_fixture.h"

namespace tavtest {
namespace {

using tav::FourCC;

constexpr uint32_t kEngn = tav::kResultEngn;
constexpr size_t kEngineDescriptorSize = sizeof(EngineBufferDescriptor);

// A host descriptor with room for 65 entries, every word distinct: word w of entry i is
// tag + 16 i + w. `count` says how many of them are described; the others are poison that
// must never be copied.
struct HostDescriptor {
    TAVBufferDescriptorWith<65> record{};
    HostDescriptor(uint32_t space, uint32_t count, uint32_t tag) {
        record.head.space = space;
        record.head.channelCount = count;
        for (uint32_t w = 0; w < 4; ++w) record.head.header[w] = tag + 0x1000 + w;
        for (uint32_t i = 0; i < 65; ++i)
            for (uint32_t w = 0; w < 4; ++w) record.channels[i].words[w] = tag + 16 * i + w;
    }
    const TAVBufferDescriptor* get() const { return &record.head; }
};

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

class TransformApplyTest : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        void* source = Source(tav::kProfileProcessSpot, HostProfile(FourCC("proc")), {});
        void* output = Profile(tav::kProfileProcess, HostProfile(FourCC("outp")));
        transform_ = Transform();
        ASSERT_EQ(Api().TransformMake(transform_, source, output, 0, 0, 0), 0u);
        held_ = Held(transform_);
        Engine().ClearCalls();
    }

    uint32_t Apply(const HostDescriptor& source, const HostDescriptor& destination, uint32_t pass1 = 0,
                   uint32_t pass2 = 0, uint32_t extra1 = 0, uint32_t extra2 = 0) {
        return Api().TransformApply(transform_, source.get(), destination.get(), pass1, pass2, extra1, extra2);
    }

    // The one ApplyGeneral call of the last Apply.
    EngineCall ApplyGeneralCall() {
        for (const EngineCall& call : Engine().Calls()) {
            if (call.method == "ApplyGeneral") return call;
        }
        ADD_FAILURE() << "no ApplyGeneral call";
        return {};
    }

    // Checks an engine descriptor, `offset` bytes into the recorded ApplyGeneral data, against
    // the host descriptor it was made from.
    static void ExpectEngineForm(const std::vector<uint8_t>& bytes, size_t offset, const HostDescriptor& host,
                                 uint32_t canonicalSpace) {
        ASSERT_GE(bytes.size(), offset + kEngineDescriptorSize);
        const TAVBufferDescriptor& head = host.record.head;
        EXPECT_EQ(WordAt(bytes, offset + 0), 0u);
        EXPECT_EQ(WordAt(bytes, offset + 4), canonicalSpace);
        EXPECT_EQ(WordAt(bytes, offset + 8), head.channelCount);
        for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(WordAt(bytes, offset + 12 + 4 * w), head.header[w]);
        for (uint32_t i = 0; i < kEngineMaxChannels; ++i) {
            for (uint32_t w = 0; w < 4; ++w) {
                // Entries past the count are not filled: never copied from the caller's record.
                const uint32_t word = WordAt(bytes, offset + 28 + 16 * i + 4 * w);
                if (i < head.channelCount) {
                    ASSERT_EQ(word, host.record.channels[i].words[w]) << "entry " << i << " word " << w;
                } else {
                    ASSERT_NE(word, host.record.channels[i].words[w]) << "entry " << i << " word " << w;
                }
            }
        }
    }

    void* transform_ = nullptr;
    uint32_t held_ = 0;
};

TEST_F(TransformApplyTest, HandsTheEngineBothDescriptorsInItsOwnForm) {
    struct Case {
        uint32_t space;
        uint32_t canonical;
        uint32_t sourceCount;
        uint32_t destinationCount;
    };
    const Case cases[] = {
        {tav::kSpaceCMYK, tav::kSpaceCMYK, 6, 3},
        {tav::kSpaceGray, tav::kSpaceGray, 1, 1},
        {tav::kSpaceRGB, tav::kSpaceRGB, 3, 4},
        {tav::kSpaceLab, tav::kSpaceLab, 3, 3},
        {tav::kSpaceXYZ, tav::kSpaceXYZ, 3, 3},
        {0, tav::kSpaceLab, 0, 0},
        {FourCC("lab "), tav::kSpaceLab, 64, 64},
        {FourCC("cmyk"), tav::kSpaceLab, 2, 64},
    };
    uint32_t caseTag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.space) + " " + std::to_string(c.sourceCount));
        // Each case has words of its own, so what an earlier call left on the stack never
        // passes for this call's entries.
        caseTag += 0x00100000;
        const HostDescriptor source(c.space, c.sourceCount, 0x10000000 + caseTag);
        const HostDescriptor destination(c.space, c.destinationCount, 0x20000000 + caseTag);
        Engine().ClearCalls();
        ASSERT_EQ(Apply(source, destination), 0u);
        const EngineCall call = ApplyGeneralCall();
        ASSERT_EQ(call.bytes.size(), 2 * kEngineDescriptorSize);
        ExpectEngineForm(call.bytes, 0, source, c.canonical);
        ExpectEngineForm(call.bytes, kEngineDescriptorSize, destination, c.canonical);
    }
}

TEST_F(TransformApplyTest, TakesAReferenceForTheCallAndPassesTheTwoValuesThrough) {
    const HostDescriptor source(tav::kSpaceCMYK, 4, 0x10000000);
    const HostDescriptor destination(tav::kSpaceRGB, 3, 0x20000000);
    const std::string h = std::to_string(held_);
    for (uint32_t extra : {0u, 0x55u}) {
        SCOPED_TRACE(extra);
        Engine().ClearCalls();
        ASSERT_EQ(Apply(source, destination, 0xdeadbeef, 7, extra, ~extra), 0u);
        EXPECT_EQ(Describe(Engine().Calls()),
                  (std::vector<std::string>{"ReferenceTransform " + h,
                                            "ApplyGeneral " + h + " " + std::to_string(0xdeadbeefu) + " 7 0",
                                            "UnReferenceTransform " + h}));
        EXPECT_EQ(Engine().RefCount(held_), 1u);
    }
}

TEST_F(TransformApplyTest, RefusesMoreThan64ChannelsWithoutCallingTheEngine) {
    const HostDescriptor wide(tav::kSpaceCMYK, 65, 0x10000000);
    const HostDescriptor narrow(tav::kSpaceCMYK, 4, 0x20000000);
    EXPECT_EQ(Apply(wide, narrow), kEngn);
    EXPECT_EQ(Apply(narrow, wide), kEngn);
    EXPECT_TRUE(Engine().Calls().empty());
}

// Whatever fails, the reference Apply took is given back, and the count on the transform is
// what it was before the call.
TEST_F(TransformApplyTest, GivesItsReferenceBackWhateverFails) {
    const HostDescriptor source(tav::kSpaceCMYK, 4, 0x10000000);
    const HostDescriptor destination(tav::kSpaceRGB, 3, 0x20000000);
    struct Case {
        const char* failingMethod;
        std::vector<std::string> calls;
        uint32_t refsAfter;  // a refused give-back stays with the engine
    };
    const Case cases[] = {
        {"ReferenceTransform", {"ReferenceTransform"}, 1},
        {"ApplyGeneral", {"ReferenceTransform", "ApplyGeneral", "UnReferenceTransform"}, 1},
        {"UnReferenceTransform", {"ReferenceTransform", "ApplyGeneral", "UnReferenceTransform"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingMethod);
        Engine().ClearCalls();
        Engine().FailOnCall(c.failingMethod, 1);
        EXPECT_EQ(Apply(source, destination), kEngn);
        Engine().ClearFailures();
        EXPECT_EQ(Engine().CallNames(), c.calls);
        EXPECT_EQ(Engine().RefCount(held_), c.refsAfter);
        if (c.refsAfter > 1) EngineProc(tiz::kUnReferenceTransform)(held_);
    }
    EXPECT_EQ(Engine().StaleReleases(), 0u);
}

TEST_F(TransformApplyTest, AnEmptyObjectAsksForAReferenceOnNothingAndFails) {
    const HostDescriptor source(tav::kSpaceCMYK, 4, 0x10000000);
    const HostDescriptor destination(tav::kSpaceRGB, 3, 0x20000000);
    void* empty = Transform();
    Engine().ClearCalls();
    EXPECT_EQ(Api().TransformApply(empty, source.get(), destination.get(), 0, 0, 0, 0), kEngn);
    EXPECT_EQ(Describe(Engine().Calls()), std::vector<std::string>{"ReferenceTransform 0"});
}

}  // namespace
}  // namespace tavtest
