/*
 * Runs the export of a node's tree through ExportTree and puts its outcome into French or English
 * text. ResultCallbacks makes the callbacks that record counts and errors in a FolderExtractResult
 * while the export runs; the summary functions read that result afterwards. The short summary and
 * the full report share summaryLines and differ only in whether repeated messages are grouped. The
 * rest supplies the progress text, the captions and the replace question, whose answers
 * ReplacePolicy remembers for one run.
 */
#include "extraction/folder_extract.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "browser/messages.h"
#include "container/bilingual.h"

namespace ondrel {

TreeExportCallbacks ResultCallbacks(FolderExtractResult& result,
                                    const std::function<bool(const TreeExportProgress&)>& progress,
                                    ExistingPolicy onExisting) {
    TreeExportCallbacks callbacks;
    callbacks.onExisting = std::move(onExisting);
    // result is held by reference and must outlive the callbacks; progress is copied, so the
    // caller's function object need not. The counts are stored before progress is asked, so a stop
    // leaves them at the step where it happened. Without a progress function the export goes on to
    // its end.
    callbacks.progress = [&result, progress](const TreeExportProgress& p) {
        result.handled = p.done;
        result.total = p.total;
        return !progress || progress(p);
    };
    callbacks.onError = [&result](const std::string& path, const std::string& message) {
        result.errors.push_back({path, message});
    };
    return callbacks;
}

FolderExtractResult ExtractNodeTree(const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                                    const std::string& folder,
                                    const std::function<bool(const TreeExportProgress&)>& progress, Charset charset,
                                    ExistingPolicy onExisting) {
    FolderExtractResult result;
    const TreeExportCallbacks callbacks = ResultCallbacks(result, progress, std::move(onExisting));
    // The callbacks write into the local result while this call runs. If it throws, the counts and
    // errors gathered so far are lost with result.
    result.summary = ExportTree(node.ContainerMedium(), node.AsDirectory(), options, folder, callbacks, charset);
    return result;
}

namespace {

constexpr Noun kEntryNoun{{"entrée", "entry"}, {"entrées", "entries"}};

// A message met this often or more takes one line for all its entries.
constexpr std::size_t kGroupFrom = kShownFailures + 2;

// The errors' lines: each "path: message" when not grouped; grouped, a
// message met kGroupFrom times or more takes the place of its first entry
// with its count, the first paths and the number of the others.
void addErrorLines(std::vector<std::string>& lines, const std::vector<EntryFailure>& errors, std::uint8_t language,
                   bool grouped) {
    if (errors.empty()) return;
    lines.push_back(std::string(Bilingual{"Erreurs :", "Errors:"}.in(language)));
    struct Group {
        std::size_t count = 0;
        std::vector<const std::string*> first;  // the first kShownFailures paths
        bool shown = false;
    };
    // The keys are views of the messages and the groups point at the paths in errors, so nothing
    // is copied; errors must stay unchanged while groups is in use.
    std::unordered_map<std::string_view, Group> groups;
    if (grouped) {
        // A first pass over all errors is needed because the line written at a message's first
        // entry already states its total count.
        for (const EntryFailure& e : errors) {
            Group& group = groups[e.message];
            if (++group.count <= kShownFailures) group.first.push_back(&e.path);
        }
    }
    for (const EntryFailure& e : errors) {
        // Ungrouped, found is the end iterator, so each error takes the plain line below. The test
        // for end must come first, before found is dereferenced.
        const auto found = grouped ? groups.find(e.message) : groups.end();
        // With kShownFailures at 3 the threshold is 5. A message met 4 times keeps its 4 separate
        // lines; one met 5 times becomes a heading, 3 paths and a line for the 2 others, so
        // grouping never lengthens the list.
        if (found == groups.end() || found->second.count < kGroupFrom) {
            lines.push_back(e.path + ": " + e.message);
            continue;
        }
        Group& group = found->second;
        // The group was written whole at its first entry; its later entries add nothing.
        if (group.shown) continue;
        group.shown = true;
        lines.push_back(Format(language, {"{} : {}", "{}: {}"}, Counted(language, group.count, kEntryNoun), e.message));
        for (const std::string* path : group.first) lines.push_back("  " + *path);
        // The subtraction cannot wrap: a group that gets here has at least kGroupFrom entries, so
        // at least 2 are left over.
        lines.push_back(Format(language,
                               {"  … et {} autres (Enregistrer le rapport... les donne toutes)",
                                "  … and {} more (Save report... lists them all)"},
                               group.count - kShownFailures));
    }
}

std::vector<std::string> summaryLines(const FolderExtractResult& result, const std::string& folder,
                                      std::uint8_t language, TreeOutput output, bool grouped) {
    const TreeExportSummary& s = result.summary;
    std::vector<std::string> lines;
    const std::string handled = Counted(language, result.handled, kFileNoun);
    const std::string bytes = Counted(language, s.bytes, kByteNoun);
    const std::string folders = Counted(language, s.folders, kFolderNoun);
    // This count comes from the export's own summary, while the error lines at the end come from
    // the list the onError callback filled.
    const std::string errors = Counted(language, s.errors, kErrorNoun);
    if (output == TreeOutput::Zip) {
        // total stays zero until a progress step sets it through ResultCallbacks, so a zero here
        // means there is no "x of y" to report.
        if (s.cancelled && result.total == 0) {
            // Stopped while the archive's entries were being added.
            lines.push_back(std::string(
                Bilingual{"Arrêtée ; aucune archive n'est écrite.", "Stopped; no archive was written."}.in(language)));
        } else if (s.cancelled) {
            lines.push_back(Format(language,
                                   {"Arrêtée après {} sur {} ; aucune archive n'est écrite.",
                                    "Stopped after {} of {}; no archive was written."},
                                   handled, result.total));
        } else {
            const std::string files =
                Counted(language, s.files, {{"fichier archivé", "file"}, {"fichiers archivés", "files"}});
            lines.push_back(Format(language, {"{} ({}) de {} dans {}, {}.", "Zipped {} ({}) from {} into {}, {}."},
                                   files, bytes, folders, folder, errors));
        }
    } else {
        // For a folder the stop line comes before the line of counts instead of replacing it,
        // since the files already written stay and are still counted.
        if (s.cancelled) {
            lines.push_back(Format(language,
                                   {"Arrêtée après {} sur {} ; les fichiers écrits restent.",
                                    "Stopped after {} of {}; the files written stay."},
                                   handled, result.total));
        }
        const std::string files =
            Counted(language, s.files, {{"fichier extrait", "file"}, {"fichiers extraits", "files"}});
        lines.push_back(Format(language, {"{} ({}) dans {} vers {}, {}.", "Extracted {} ({}) in {} into {}, {}."},
                               files, bytes, folders, folder, errors));
    }
    // Only a folder gets this line; for an archive skipped is left out of the text.
    if (s.skipped > 0 && output == TreeOutput::Folder) {
        lines.push_back(Format(language, {"{} existants laissés tels quels.", "{} that existed left as they were."},
                               Counted(language, s.skipped, kFileNoun)));
    }
    addErrorLines(lines, result.errors, language, grouped);
    return lines;
}

}  // namespace

std::vector<std::string> FolderExtractSummary(const FolderExtractResult& result, const std::string& folder,
                                              std::uint8_t language, TreeOutput output) {
    return summaryLines(result, folder, language, output, true);
}

std::vector<std::string> FolderExtractFullReport(const FolderExtractResult& result, const std::string& folder,
                                                 std::uint8_t language, TreeOutput output) {
    return summaryLines(result, folder, language, output, false);
}

// Uses the same threshold as addErrorLines, and the two must stay in step. What counts is repeats
// of one message, not the number of errors: two messages met 4 times each give false, one met 5
// times gives true.
bool SummaryGroupsErrors(const FolderExtractResult& result) {
    std::unordered_map<std::string_view, std::size_t> counts;
    for (const EntryFailure& e : result.errors) {
        if (++counts[e.message] >= kGroupFrom) return true;
    }
    return false;
}

std::string ProgressCountsText(std::uint8_t language, const TreeExportProgress& progress) {
    const std::string files = Format(language, {"{} sur {}", "{} of {}"}, std::to_string(progress.done),
                                     Counted(language, progress.total, kFileNoun));
    if (progress.bytesTotal == 0) return files;
    auto megabytes = [language](std::uint64_t bytes) {
        // Large enough for any 64-bit count: the greatest, about 1.8e19 bytes, prints as 14
        // digits, a separator and one decimal.
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
        std::string out = text;
        // French takes a decimal comma: 1234567 bytes give "1,2" in French and "1.2" in English.
        if (language == kFrench) std::replace(out.begin(), out.end(), '.', ',');
        return out;
    };
    return Format(language, {"{}, {} sur {} Mo", "{}, {} of {} MB"}, files, megabytes(progress.bytesDone),
                  megabytes(progress.bytesTotal));
}

// Both returns fill ReplaceTexts by position, so the texts must keep the order of its fields; two
// swapped strings would still compile and land on the wrong buttons.
ReplaceTexts ReplacePromptTexts(std::uint8_t language, const std::string& path, TreeOutput output) {
    auto in = [language](const Bilingual& text) { return std::string(text.in(language)); };
    if (output == TreeOutput::Zip) {
        return {
            in({"Archive existante", "Archive exists"}),
            Format(language, {"L'archive {} existe déjà. La remplacer ?", "The archive {} exists already. Replace it?"},
                   path),
            in({"Remplacer", "Replace"}),
            in({"Garder l'archive", "Keep the archive"}),
            in({"Annuler", "Cancel"}),
            ""};
    }
    return {in({"Fichier existant", "File exists"}),
            Format(language, {"{} existe déjà. Le remplacer ?", "{} exists already. Replace it?"}, path),
            in({"Remplacer", "Replace"}),
            in({"Ignorer les existants", "Skip existing"}),
            in({"Annuler", "Cancel"}),
            in({"Appliquer à tous", "Apply to all"})};
}

ExistingAnswer ReplacePolicy::operator()(const std::string& pcPath) {
    // Once an answer was given for all, ask_ is no longer called and asked_ stops growing: "Apply
    // to all" on the second of five existing names leaves Asked() at 2.
    if (forAll_) return *forAll_;
    ++asked_;
    const Choice choice = ask_(pcPath);
    if (choice.applyToAll) forAll_ = choice.answer;
    // Nothing resets cancelled_ or forAll_, so each run needs a ReplacePolicy of its own.
    if (choice.answer == ExistingAnswer::Cancel) cancelled_ = true;
    return choice.answer;
}

// Filled by position like ReplacePromptTexts: the order is that of the fields of
// FolderExtractCaptions.
FolderExtractCaptions FolderExtractTexts(std::uint8_t language, TreeOutput output) {
    auto in = [language](const Bilingual& text) { return std::string(text.in(language)); };
    const std::string stop = in({"Arrêter", "Stop"});
    if (output == TreeOutput::Zip) {
        return {"", in({"Écriture de l'archive ZIP", "Writing the ZIP archive"}), stop,
                in({"Archive ZIP", "ZIP archive"})};
    }
    return {in({"Extraire dans le dossier", "Extract into folder"}),
            in({"Extraction du dossier", "Extracting the folder"}), stop,
            in({"Extraction du dossier", "Folder extraction"})};
}

}  // namespace ondrel
