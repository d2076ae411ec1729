/*
 * Runs the extraction of a node's tree and words its outcome in French or English.
 * ExtractNodeTree() lends its result to the callbacks, which fill in progress and errors while
 * ExportTree() runs; the summary returned by that call is stored last. FolderExtractSummary() then
 * draws on both: the totals come from the summary, the stopped count and the error lines from the
 * callbacks. A language code other than kFrench gives English.
 */
#include "browser/folder_extract.h"

#include "browser/messages.h"

namespace ondrel {

namespace {

// French uses the singular for 0 and 1, English for 1 alone: 0 gives "0 fichier" but "0 files".
std::string counted(std::uint64_t n, std::uint8_t language, const char* singular, const char* plural) {
    const bool one = language == kFrench ? n <= 1 : n == 1;
    return std::to_string(n) + " " + (one ? singular : plural);
}

}  // namespace

// The callbacks hold result by reference, so it must outlive them and stay at its address.
// progress is copied and may be empty.
TreeExportCallbacks ResultCallbacks(FolderExtractResult& result,
                                    const std::function<bool(const TreeExportProgress&)>& progress) {
    TreeExportCallbacks callbacks;
    callbacks.progress = [&result, progress](const TreeExportProgress& p) {
        // Noted before the caller is asked, so that a run the caller ends still has its latest
        // count. Without a caller's function the answer is true each time.
        result.handled = p.done;
        result.total = p.total;
        return !progress || progress(p);
    };
    callbacks.onError = [&result](const std::string& path, const std::string& message) {
        result.errors.push_back(path + ": " + message);
    };
    return callbacks;
}

FolderExtractResult ExtractNodeTree(const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                                    const std::string& folder,
                                    const std::function<bool(const TreeExportProgress&)>& progress, Charset charset) {
    FolderExtractResult result;
    const TreeExportCallbacks callbacks = ResultCallbacks(result, progress);
    // An exception from ExportTree() leaves this function too, and the partly filled result is
    // lost with it.
    result.summary = ExportTree(node.ContainerMap(), node.AsDirectory(), options, folder, callbacks, charset);
    return result;
}

std::vector<std::string> FolderExtractSummary(const FolderExtractResult& result, const std::string& folder,
                                              std::uint8_t language, TreeOutput output) {
    const TreeExportSummary& s = result.summary;
    std::vector<std::string> lines;
    if (output == TreeOutput::Zip) {
        const bool french = language == kFrench;
        // A stopped archive gives this line and no totals, since nothing was written; a stopped
        // folder extraction gives both lines, as its files stay. Stopped after 1 of 12 files, the
        // French line begins "Arrêtée après 1 fichier sur 12": the count agrees with its noun, the
        // total stands bare.
        if (s.cancelled) {
            lines.push_back(french ? "Arrêtée après " + counted(result.handled, language, "fichier", "fichiers") +
                                         " sur " + std::to_string(result.total) + " ; aucune archive n'est écrite."
                                   : "Stopped after " + counted(result.handled, language, "file", "files") + " of " +
                                         std::to_string(result.total) + "; no archive was written.");
        } else if (french) {
            lines.push_back(counted(s.files, language, "fichier archivé", "fichiers archivés") + " (" +
                            counted(s.bytes, language, "octet", "octets") + ") de " +
                            counted(s.folders, language, "dossier", "dossiers") + " dans " + folder + ", " +
                            counted(s.errors, language, "erreur", "erreurs") + ".");
        } else {
            lines.push_back("Zipped " + counted(s.files, language, "file", "files") + " (" +
                            counted(s.bytes, language, "byte", "bytes") + ") from " +
                            counted(s.folders, language, "folder", "folders") + " into " + folder + ", " +
                            counted(s.errors, language, "error", "errors") + ".");
        }
        // Tests the collected lines and not the summary's error count, so the heading never stands
        // without a line below it.
        if (!result.errors.empty()) lines.push_back(french ? "Erreurs :" : "Errors:");
    } else if (language == kFrench) {
        if (s.cancelled) {
            lines.push_back("Arrêtée après " + counted(result.handled, language, "fichier", "fichiers") + " sur " +
                            std::to_string(result.total) + " ; les fichiers écrits restent.");
        }
        lines.push_back(counted(s.files, language, "fichier extrait", "fichiers extraits") + " (" +
                        counted(s.bytes, language, "octet", "octets") + ") dans " +
                        counted(s.folders, language, "dossier", "dossiers") + " vers " + folder + ", " +
                        counted(s.errors, language, "erreur", "erreurs") + ".");
        if (!result.errors.empty()) lines.push_back("Erreurs :");
    } else {
        if (s.cancelled) {
            lines.push_back("Stopped after " + counted(result.handled, language, "file", "files") + " of " +
                            std::to_string(result.total) + "; the files written stay.");
        }
        lines.push_back("Extracted " + counted(s.files, language, "file", "files") + " (" +
                        counted(s.bytes, language, "byte", "bytes") + ") in " +
                        counted(s.folders, language, "folder", "folders") + " into " + folder + ", " +
                        counted(s.errors, language, "error", "errors") + ".");
        if (!result.errors.empty()) lines.push_back("Errors:");
    }
    // The error lines keep the order in which they were reported, each with its path in front.
    lines.insert(lines.end(), result.errors.begin(), result.errors.end());
    return lines;
}

// The four texts are matched to the fields by position, so the rows must keep the same order in
// both languages.
FolderExtractCaptions FolderExtractTexts(std::uint8_t language, TreeOutput output) {
    if (output == TreeOutput::Zip) {
        if (language == kFrench) return {"", "Écriture de l'archive ZIP", "Arrêter", "Archive ZIP"};
        return {"", "Writing the ZIP archive", "Stop", "ZIP archive"};
    }
    if (language == kFrench) {
        return {"Extraire dans le dossier", "Extraction du dossier", "Arrêter", "Extraction du dossier"};
    }
    return {"Extract into folder", "Extracting the folder", "Stop", "Folder extraction"};
}

}  // namespace ondrel
