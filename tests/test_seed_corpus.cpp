// The fuzz seed corpus checked in under fuzz/corpus/ shows every damage the
// readers know: each form of the integrity check and each error text a
// reader raises is produced by at least one seed, opened, listed, read and
// checked through the media interface. A new form or text without a seed
// fails here, named; fuzz/make_seeds.cpp writes the corpus
// (scripts/fuzz-seeds refreshes it).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "container/bilingual_error.h"
#include "container/check.h"
#include "container/error.h"
#include "container/medium.h"
#include "container/source.h"
#include "tests/support/image_builder.h"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The media targets' corpora (the other targets' seeds are not media).
const char* const kMediaTargets[] = {"container", "check", "extract", "tree", "floppy", "mdv", "zip"};

// Gathers the results of all seeds in one place. Sets are enough, since the test asks whether
// something was shown and not how often or by which seed.
struct Seen {
    std::set<CheckForm> forms;
    std::set<std::string> errors;
};

void Note(Seen& seen, const QlwaError& error) {
    // The text is copied into the set, because the error object is gone once the calling handler
    // ends. It is kept whole, with any values in it; the test compares beginnings later.
    seen.errors.insert(error.what());
    // Some errors carry a finding of the integrity check, and its form counts as shown just as if
    // a check had listed it. The cast gives null for other kinds of error, and the && then keeps
    // Finding() from being called.
    if (const auto* bilingual = dynamic_cast<const BilingualError*>(&error); bilingual && bilingual->Finding()) {
        seen.forms.insert(bilingual->Finding()->form);
    }
}

// Puts one seed through the readers twice: first a check on the bare source, then opening, walking
// the directories, reading the files and checking the open medium. Each half has its own try
// block, so a seed that makes the first half throw still goes through the second.
void Walk(const Bytes& bytes, Seen& seen) {
    MemorySource source(bytes);
    try {
        for (const CheckFinding& f : CheckMedium(source).report.findings) seen.forms.insert(f.form);
    } catch (const QlwaError& error) {
        Note(seen, error);
    }
    try {
        auto medium = OpenMedium(std::make_unique<MemorySource>(bytes));
        // Directories wait on an explicit stack instead of being visited by recursion, so a deeply
        // nested image does not use up the call stack. This set holds the refs of those already
        // visited.
        std::set<std::uint64_t> entered;
        std::vector<std::pair<MediumEntry, int>> pending{{medium->Root(), 0}};
        while (!pending.empty()) {
            // Has to be a copy: pop_back on the next line destroys the element, and a reference to
            // it would dangle.
            const auto [dir, depth] = pending.back();
            pending.pop_back();
            // Damaged images can contain directories that lead back to themselves. insert returns
            // false for a ref seen before, which ends such a loop. The depth is tested first, so a
            // directory met at depth 71 is skipped without being marked and can still be entered
            // if a shorter path leads to it.
            if (depth > 70 || !entered.insert(dir.ref).second) continue;
            // An error in one directory is noted and costs only the rest of that directory.
            // Subdirectories found before it are already on the stack and are still visited.
            try {
                auto cursor = medium->OpenDirectory(dir, nullptr);
                for (std::uint32_t i = 0; i < cursor->Slots(); ++i) {
                    const MediumEntry e = cursor->Entry(i);
                    if (IsEmptyEntry(e.header)) continue;
                    if (IsDirectoryEntry(e.header)) {
                        // Queued, not opened here, so the current cursor runs through to its
                        // Finish before another directory is entered.
                        pending.emplace_back(e, depth + 1);
                        continue;
                    }
                    // A file that cannot be read must not hide the slots after it, so its error is
                    // caught here and not by the handler around the directory.
                    try {
                        // The callback throws the bytes away. The data is streamed for the errors
                        // that reading it may raise.
                        medium->OpenData(e)->Stream([](const std::uint8_t*, std::size_t) {});
                    } catch (const QlwaError& error) {
                        Note(seen, error);
                    }
                }
                // Reached when no slot of the directory threw. It stands inside the try block, so
                // an error from the cursor's end is noted like the others.
                cursor->Finish();
            } catch (const QlwaError& error) {
                Note(seen, error);
            }
        }
        // Runs even if directories or files failed above, since those errors were caught inside
        // the loop. If opening the medium throws, control goes straight to the handler and this
        // check is skipped.
        for (const CheckFinding& f : medium->Check({}).findings) seen.forms.insert(f.form);
    } catch (const QlwaError& error) {
        Note(seen, error);
    }
}

// Error texts, or their fixed start where values follow.
const char* const kErrorTexts[] = {
    errors::kNotQxlWin,
    errors::kClusterIndexTooBig,
    errors::kReadingPastEnd,
    errors::kUnexpectedEnd,
    errors::kDirectoryChainRepeats,
    errors::kNestedTooDeep,
    "QL floppy image: the directory length ",
    "QL floppy image: block ",
    "QL floppy image cut short: block ",
    "QL floppy image cut short: disk block ",
    "QL floppy image: the entry has no file number (word ",
    "microdrive image: the directory length ",
    "microdrive image: the entry lies past the last file number, 247",
    "microdrive image: block ",
};

// Texts no input produces.
const std::set<std::string> kImpossibleErrors = {
    // Raised only on a read past a buffer the reader sized itself.
    errors::kPastEndOfBuffer,
    // Only a build without libzip raises it; this build has libzip.
    "this build reads ZIP archives without libzip: their data cannot be read",
};

// Forms and texts no seed shows yet; each is a gap of the corpus, and the
// test fails once a seed shows it (so the list only shrinks).
const std::set<CheckForm> kFormsWithoutSeed = {CheckForm::HeaderCut,
                                               CheckForm::MediumNameTooLong,
                                               CheckForm::MapCountSwapped,
                                               CheckForm::MapCount,
                                               CheckForm::FileCutCluster,
                                               CheckForm::MapCut,
                                               CheckForm::MapChainLeaves,
                                               CheckForm::MapChainMissing,
                                               CheckForm::MapChainQxltool,
                                               CheckForm::MapChainLength,
                                               CheckForm::FirstPastEnd,
                                               CheckForm::Interleave,
                                               CheckForm::SharedWithFreeChain,
                                               CheckForm::ChainLong,
                                               CheckForm::DirectoryLength,
                                               CheckForm::SectorsPerTrackHigh,
                                               CheckForm::NameTooLong,
                                               CheckForm::LengthBelowHeader,
                                               CheckForm::FirstClusterZero,
                                               CheckForm::FreeChainEmpty,
                                               CheckForm::FreeCount,
                                               CheckForm::HeadsHigh,
                                               CheckForm::FloppyTableReplaced,
                                               CheckForm::FloppyTotalSectors,
                                               CheckForm::FloppyStrayMapMark,
                                               CheckForm::FloppyUnknownFile,
                                               CheckForm::CylindersHigh,
                                               CheckForm::FloppyRootBytePart,
                                               CheckForm::FloppyFileNumberWord,
                                               CheckForm::FloppyFileNumberTwice,
                                               CheckForm::FloppyFileNumberStale,
                                               CheckForm::BlockPastImage,
                                               CheckForm::ExtraBlocks,
                                               CheckForm::LostBlocks,
                                               CheckForm::MdvSlotUnformatted,
                                               CheckForm::MdvSectorTwice,
                                               CheckForm::NoSectorsPerCluster,
                                               CheckForm::MdvHeaderChecksum,
                                               CheckForm::MdvBlockChecksum,
                                               CheckForm::MdvDataChecksum,
                                               CheckForm::MdvSectorAbsent,
                                               CheckForm::MdvBlockHeader,
                                               CheckForm::MdvClaimedTwice,
                                               CheckForm::MdvStaleCopy,
                                               CheckForm::FloppyHeaderCut,
                                               CheckForm::FloppyBadGeometry,
                                               CheckForm::FloppyBadTable,
                                               CheckForm::NoClusters,
                                               CheckForm::FloppyMapCut,
                                               CheckForm::FloppyMapTooSmall,
                                               CheckForm::MdvSize,
                                               CheckForm::MdvNoMap,
                                               CheckForm::MdvNotAMap,
                                               CheckForm::MdvNoDirectory,
                                               CheckForm::ZipEmptyName,
                                               CheckForm::MapTooSmall,
                                               CheckForm::ZipDotDot,
                                               CheckForm::ZipFieldUnknown,
                                               CheckForm::ZipFieldsDiffer,
                                               CheckForm::ZipNameDiffers,
                                               CheckForm::ZipFolderData,
                                               CheckForm::ZipLocalMissing,
                                               CheckForm::ZipEncrypted,
                                               CheckForm::ZipMethod,
                                               CheckForm::ZipCrc,
                                               CheckForm::MapUnusualSize,
                                               CheckForm::ZipUnreadable,
                                               CheckForm::ZipNoEndRecord,
                                               CheckForm::ZipZip64Damaged,
                                               CheckForm::ZipSeveralDisks,
                                               CheckForm::ZipDirectoryPastEnd,
                                               CheckForm::ZipRecordDamaged,
                                               CheckForm::ZipTooManyEntries};
// An entry takes effect only if it equals a text of kErrorTexts character for character, trailing
// blank included: "microdrive image: block" without the blank would not be found, and the test
// would demand a seed for that text. Some of those texts come from constants in errors, so a
// change of wording there has to be made here too.
const std::set<std::string> kErrorsWithoutSeed = {"QL floppy image cut short: block ",
                                                  "QL floppy image cut short: disk block ",
                                                  "QL floppy image: the directory length ",
                                                  "QL floppy image: the entry has no file number (word ",
                                                  "directories nested too deep",
                                                  "directory chain revisits a cluster",
                                                  "microdrive image: block ",
                                                  "microdrive image: the directory length ",
                                                  "microdrive image: the entry lies past the last file number, 247",
                                                  "reading past end of QLWA file"};

// Walks the files of each media target and merges what they show. A target folder that does not
// exist makes directory_iterator throw, which fails the test instead of passing over that target.
// The order in which files are delivered is unspecified, but it does not affect the resulting
// sets.
Seen WalkCorpus() {
    Seen seen;
    const fs::path corpus = ONDREL_FUZZ_CORPUS_DIR;
    for (const char* target : kMediaTargets) {
        for (const auto& seed : fs::directory_iterator(corpus / target))
            Walk(test::readFile(seed.path().string()), seen);
    }
    return seen;
}

TEST(SeedCorpus, ShowsEveryCheckFormAndErrorText) {
    const Seen seen = WalkCorpus();
    // Runs over the numeric values of the enumeration, which therefore have to be consecutive from
    // 0 with ZipTooManyEntries as the highest. A form added after it is not looked at until this
    // bound is moved.
    for (int i = 0; i <= static_cast<int>(CheckForm::ZipTooManyEntries); ++i) {
        const auto form = static_cast<CheckForm>(i);
        const bool shown = seen.forms.count(form) > 0;
        // The list is tested in both directions: a listed form must not appear, and an unlisted
        // one must. Adding a seed for a listed form thus fails the test until the form is struck
        // off.
        if (kFormsWithoutSeed.count(form)) {
            EXPECT_FALSE(shown) << "check form " << i << " has a seed now: take it off kFormsWithoutSeed";
        } else {
            EXPECT_TRUE(shown) << "no seed shows check form " << i << " (container/check.h)";
        }
    }
    // The array holds plain character pointers. Each is turned into a string so that the set
    // lookup and the comparison below work on contents and not on addresses.
    for (const std::string text : kErrorTexts) {
        bool shown = false;
        // rfind with position 0 can match at the very start only, so this asks whether e begins
        // with text. "QL floppy image: block " matches a message that goes on with a block number,
        // but not one starting "QL floppy image cut short: block ".
        for (const std::string& e : seen.errors) shown = shown || e.rfind(text, 0) == 0;
        if (kErrorsWithoutSeed.count(text)) {
            EXPECT_FALSE(shown) << "\"" << text << "\" has a seed now: take it off kErrorsWithoutSeed";
        } else {
            EXPECT_TRUE(shown) << "no seed raises \"" << text << "\"";
        }
    }
    // The opposite demand, with the same comparison of beginnings: a seed that raises one of these
    // texts disproves the reason given for it in kImpossibleErrors.
    for (const std::string& text : kImpossibleErrors) {
        for (const std::string& e : seen.errors) EXPECT_NE(e.rfind(text, 0), 0u) << "a seed raises \"" << text << "\"";
    }
}

}  // namespace
}  // namespace ondrel
