// The medium boundary: recognition by content, the QXL.WIN reader's root,
// listing and facts, the bounds its cursors keep, and the information report
// written from the facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/messages.h"
#include "browser/reports.h"
#include "container/container.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/medium.h"
#include "container/qxl_medium.h"
#include "container/walk_bounds.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

std::unique_ptr<Medium> open(Bytes image) { return OpenMedium(std::make_unique<MemorySource>(std::move(image))); }

}  // namespace

TEST(Medium, RecognisedByContentElseNotAQxlWinFile) {
    ImageBuilder b;
    b.addFile(b.root(), "a", "text");
    const Bytes image = b.build();
    EXPECT_EQ(open(image)->Kind(), MediumKind::QxlWin);
    EXPECT_STREQ(MediumKindName(MediumKind::QxlWin), "qxlwin");

    Bytes damaged = image;
    damaged[4] = 0xFF;  // a QLWA identifier with an invalid header
    Bytes other = image;
    other[3] = 'B';
    for (const Bytes& bytes : {Bytes{}, Bytes{'Q', 'L', 'W'}, other, damaged}) {
        EXPECT_EQ(thrownText([&] { open(bytes); }), errors::kNotQxlWin);
        MemorySource source(bytes);
        if (bytes != damaged) {
            EXPECT_EQ(thrownText([&] { CheckMedium(source); }), errors::kNotQxlWin);
        }
    }
    // A damaged header is still checked: what is wrong is a finding.
    MemorySource source(damaged);
    const MediumCheck checked = CheckMedium(source);
    EXPECT_EQ(checked.kind, MediumKind::QxlWin);
    EXPECT_FALSE(checked.report.findings.empty());
}

TEST(Medium, QxlRootListingAndDataThroughTheInterface) {
    ImageBuilder b;
    const auto dir = b.addDir(b.root(), "d");
    const auto file = b.addFile(dir, "d_f", "hello");
    b.addFile(b.root(), "top", "");
    const Bytes image = b.build();
    const auto medium = open(image);
    const MediumEntry root = medium->Root();
    EXPECT_TRUE(IsDirectoryEntry(root.header));
    EXPECT_EQ(EntryName(root.header), "");
    EXPECT_EQ(root.ref, b.chain(b.root())[0]);

    std::vector<MediumEntry> listed;
    ListMediumDirectory(*medium, root, [&](std::uint32_t, const MediumEntry& e) { listed.push_back(e); });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].ref, b.chain(dir)[0]);  // the handle is the first cluster
    std::vector<MediumEntry> inner;
    ListMediumDirectory(*medium, listed[0], [&](std::uint32_t, const MediumEntry& e) { inner.push_back(e); });
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].header.bytes(), b.entry(file).bytes());
    EntryData data(*medium, inner[0]);
    const Bytes all = data.ReadAll();
    EXPECT_EQ(std::string(all.begin(), all.end() - 1), "hello");
}

// A cursor given bounds claims every cluster of the chain it reads: a
// second listing of the same directory in one walk stops at its first
// cluster, and a chain that loops stops where it comes back.
TEST(Medium, CursorsClaimTheirClustersThroughTheWalksBounds) {
    {
        ImageBuilder b;
        b.addFile(b.root(), "a", "x");
        const auto medium = open(b.build());
        WalkBounds bounds;
        ListMediumDirectory(
            *medium, medium->Root(), [](std::uint32_t, const MediumEntry&) {}, &bounds);
        EXPECT_EQ(thrownText([&] {
                      ListMediumDirectory(
                          *medium, medium->Root(), [](std::uint32_t, const MediumEntry&) {}, &bounds);
                  }),
                  errors::kDirectoryChainRepeats);
    }
    const auto medium = open(loopingDirectoryImage(20));
    std::vector<MediumEntry> root;
    ListMediumDirectory(*medium, medium->Root(), [&](std::uint32_t, const MediumEntry& e) { root.push_back(e); });
    ASSERT_EQ(root.size(), 1u);
    WalkBounds bounds;
    std::size_t rows = 0;
    EXPECT_EQ(thrownText([&] {
                  ListMediumDirectory(
                      *medium, root[0], [&](std::uint32_t, const MediumEntry&) { ++rows; }, &bounds);
              }),
              errors::kDirectoryChainRepeats);
    EXPECT_EQ(rows, 20u);
}

// The report's labels come from the medium's facts; on QXL.WIN they are the
// catalogue's own texts, so the report reads as it always did.
TEST(Medium, QxlFactsAreTheCatalogueLabelsOfTheContainerReport) {
    ImageBuilder b;
    const auto medium = open(b.build());
    const std::vector<MediumFact> facts = medium->Facts();
    ASSERT_EQ(facts.size(), 8u);
    for (const std::uint8_t language : {kFrench, kEnglish}) {
        auto bytes = [&](Msg m) {
            return MessageText(language, static_cast<std::uint8_t>(m)) + " (" +
                   MessageText(language, static_cast<std::uint8_t>(Msg::Bytes)) + ")";
        };
        auto plain = [&](Msg m) { return MessageText(language, static_cast<std::uint8_t>(m)); };
        const std::vector<std::string> expected{
            plain(Msg::Name), plain(Msg::FullName),    plain(Msg::UpdateCheck),  bytes(Msg::TotalSize),
            bytes(Msg::Free), bytes(Msg::ClusterSize), plain(Msg::ClusterCount), plain(Msg::FreeClusterCount)};
        for (std::size_t i = 0; i < facts.size(); ++i) EXPECT_EQ(facts[i].label.in(language), expected[i]) << i;
        EXPECT_EQ(MediumInfoHeading(MediumKind::QxlWin, language), plain(Msg::MediumInfo));
    }
    EXPECT_TRUE(facts[0].qlText && facts[1].qlText && !facts[2].qlText);
    EXPECT_TRUE(facts[3].gapBefore && facts[5].gapBefore && !facts[4].gapBefore);
    const MediumSpace space = medium->Space();
    EXPECT_EQ(space.unitSize, b.clusterSize());
    EXPECT_EQ(space.units, b.clusterCount());
}
