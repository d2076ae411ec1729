#include "extraction/folder_extract.h"

#include "browser/messages.h"
#include "container/bilingual.h"

namespace ondrel {

TreeExportCallbacks ResultCallbacks(FolderExtractResult& result,
                                    const std::function<bool(const TreeExportProgress&)>& progress) {
    TreeExportCallbacks callbacks;
    callbacks.progress = [&result, progress](const TreeExportProgress& p) {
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
    result.summary = ExportTree(node.ContainerMedium(), node.AsDirectory(), options, folder, callbacks, charset);
    return result;
}

std::vector<std::string> FolderExtractSummary(const FolderExtractResult& result, const std::string& folder,
                                              std::uint8_t language, TreeOutput output) {
    const TreeExportSummary& s = result.summary;
    std::vector<std::string> lines;
    const std::string handled = Counted(language, result.handled, kFileNoun);
    const std::string bytes = Counted(language, s.bytes, kByteNoun);
    const std::string folders = Counted(language, s.folders, kFolderNoun);
    const std::string errors = Counted(language, s.errors, kErrorNoun);
    if (output == TreeOutput::Zip) {
        if (s.cancelled) {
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
    if (!result.errors.empty()) lines.push_back(std::string(Bilingual{"Erreurs :", "Errors:"}.in(language)));
    lines.insert(lines.end(), result.errors.begin(), result.errors.end());
    return lines;
}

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
