// Index tables through the loaded plug-in: base space, data, and copies into and out of spot
// colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model_session.h"

namespace {

using modeltest::ModelSession;
using modeltest::Owned;
using tav::FourCC;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

class Table : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.Start()); }
    const tavhost::TavApi& api() const { return session_.Api(); }

    // What GetIndexTable answers, and whether it left a 1024-byte buffer untouched.
    uint32_t AnswerWritingNothing(void* table, bool* wroteNothing) {
        std::vector<uint8_t> buffer(1024, 0xa5);
        const uint32_t answer = api().TableGetIndexTable(table, buffer.data());
        *wroteNothing = std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xa5; });
        return answer;
    }

    ModelSession session_;
};

TEST_F(Table, ANewTableHasNoSpaceAndNoData) {
    Owned table = session_.NewTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(api().TableGetBaseSpace(table.get()), 0u);
    bool wroteNothing = false;
    EXPECT_EQ(AnswerWritingNothing(table.get(), &wroteNothing), 0u);
    EXPECT_TRUE(wroteNothing);
}

TEST_F(Table, StoresAndGivesBackExactlyChannelsTimes256Bytes) {
    const struct {
        uint32_t space;
        uint32_t bytes;
    } cases[] = {{tav::kSpaceGray, 256}, {tav::kSpaceLab, 768}, {tav::kSpaceRGB, 768},
                 {tav::kSpaceXYZ, 768},  {tav::kSpaceCMYK, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.space);
        Owned table = session_.NewTable();
        EXPECT_EQ(api().TableSetBaseSpace(table.get(), c.space), 0);
        EXPECT_EQ(api().TableGetBaseSpace(table.get()), c.space);
        // Known space without data: the channel count, nothing written.
        bool wroteNothing = false;
        EXPECT_EQ(AnswerWritingNothing(table.get(), &wroteNothing), c.bytes / 256);
        EXPECT_TRUE(wroteNothing);
        // Exactly the table's size is read: ASan would report a read past the source.
        const auto source = Pattern(c.bytes, uint8_t(c.bytes));
        EXPECT_EQ(api().TableSetIndexTable(table.get(), source.data()), c.bytes);
        std::vector<uint8_t> out(1024, 0xa5);
        EXPECT_EQ(api().TableGetIndexTable(table.get(), out.data()), c.bytes);
        EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + c.bytes, out.end(), [](uint8_t b) { return b == 0xa5; }));
    }
}

TEST_F(Table, AnUnknownSpaceNeitherReadsNorWritesAndKeepsTheData) {
    Owned table = session_.NewTable();
    api().TableSetBaseSpace(table.get(), tav::kSpaceCMYK);
    const auto stored = Pattern(1024, 3);
    api().TableSetIndexTable(table.get(), stored.data());
    for (uint32_t unknown : {FourCC("cmyk"), FourCC("lab "), 0u}) {
        EXPECT_EQ(api().TableSetBaseSpace(table.get(), unknown), 0);
        EXPECT_EQ(api().TableSetIndexTable(table.get(), nullptr), 0u) << "the source must not be read";
        bool wroteNothing = false;
        EXPECT_EQ(AnswerWritingNothing(table.get(), &wroteNothing), 0u);
        EXPECT_TRUE(wroteNothing);
    }
    api().TableSetBaseSpace(table.get(), tav::kSpaceCMYK);
    EXPECT_EQ(session_.TableBytes(table.get()), stored);
}

TEST_F(Table, ChangingTheSpaceKeepsTheDataButNeverReadsPastIt) {
    Owned table = session_.NewTable();
    api().TableSetBaseSpace(table.get(), tav::kSpaceGray);
    const auto gray = Pattern(256, 11);
    api().TableSetIndexTable(table.get(), gray.data());

    // 256 bytes stored, 1024 wanted: counts as no data for CMYK.
    api().TableSetBaseSpace(table.get(), tav::kSpaceCMYK);
    bool wroteNothing = false;
    EXPECT_EQ(AnswerWritingNothing(table.get(), &wroteNothing), 4u);
    EXPECT_TRUE(wroteNothing);
    // A copy of it has no data either.
    Owned spot = session_.NewSpotColor();
    api().SpotSetIndexTable(spot.get(), table.get());
    uint32_t baseSpace = 0, answered = 0;
    session_.SpotTableBytes(spot.get(), &baseSpace, &answered);
    EXPECT_EQ(baseSpace, tav::kSpaceCMYK);
    EXPECT_EQ(answered, 4u);

    // Back under GRAY the stored bytes are there.
    api().TableSetBaseSpace(table.get(), tav::kSpaceGray);
    EXPECT_EQ(session_.TableBytes(table.get()), gray);

    // Fewer channels than stored: the first bytes are given.
    Owned wide = session_.NewTable();
    api().TableSetBaseSpace(wide.get(), tav::kSpaceCMYK);
    const auto cmyk = Pattern(1024, 5);
    api().TableSetIndexTable(wide.get(), cmyk.data());
    api().TableSetBaseSpace(wide.get(), tav::kSpaceRGB);
    EXPECT_EQ(session_.TableBytes(wide.get()), std::vector<uint8_t>(cmyk.begin(), cmyk.begin() + 768));
}

TEST_F(Table, CopiesFollowTheSourcesSpace) {
    const auto cmyk = Pattern(1024, 1);
    const auto rgb = Pattern(768, 2);
    struct Case {
        const char* label;
        uint32_t sourceSpace;
        bool sourceHasData;
        uint32_t expectedAnswer;
        bool targetKeepsItsBytes;
    };
    const Case cases[] = {
        // An unknown space is taken, and the target's own bytes stay.
        {"unknown space", FourCC("cmyk"), false, 0, true},
        // Known space with data: the target gets the source's bytes.
        {"known with data", tav::kSpaceRGB, true, 768, false},
        // Known space without data: the target ends without data, like the source.
        {"known without data", tav::kSpaceGray, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Owned source = session_.NewTable();
        api().TableSetBaseSpace(source.get(), c.sourceSpace);
        if (c.sourceHasData) api().TableSetIndexTable(source.get(), rgb.data());
        // Into a spot colour, then out of it onto a filled CMYK table.
        Owned spot = session_.NewSpotColor();
        api().SpotSetIndexTable(spot.get(), source.get());
        Owned target = session_.NewTable();
        api().TableSetBaseSpace(target.get(), tav::kSpaceCMYK);
        api().TableSetIndexTable(target.get(), cmyk.data());
        api().SpotGetIndexTable(spot.get(), target.get());

        EXPECT_EQ(api().TableGetBaseSpace(target.get()), c.sourceSpace);
        uint32_t answered = 0;
        const auto bytes = session_.TableBytes(target.get(), &answered);
        EXPECT_EQ(answered, c.expectedAnswer);
        if (c.sourceHasData) {
            EXPECT_EQ(bytes, rgb);
        }
        api().TableSetBaseSpace(target.get(), tav::kSpaceCMYK);
        if (c.targetKeepsItsBytes) {
            EXPECT_EQ(session_.TableBytes(target.get()), cmyk);
        } else {
            uint32_t afterwards = 0;
            session_.TableBytes(target.get(), &afterwards);
            EXPECT_EQ(afterwards, 4u) << "the CMYK bytes should have been released";
        }
    }
}

}  // namespace
