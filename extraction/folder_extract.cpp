#include "extraction/folder_extract.h"

#include "browser/messages.h"
#include "container/counted.h"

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
    result.summary = ExportTree(node.ContainerMap(), node.AsDirectory(), options, folder, callbacks, charset);
    return result;
}

std::vector<std::string> FolderExtractSummary(const FolderExtractResult& result, const std::string& folder,
                                              std::uint8_t language, TreeOutput output) {
    const TreeExportSummary& s = result.summary;
    std::vector<std::string> lines;
    const bool french = language == kFrench;
    if (output == TreeOutput::Zip) {
        if (s.cancelled) {
            lines.push_back(french ? "Arrêtée après " + Counted(result.handled, french, "fichier", "fichiers") +
                                         " sur " + std::to_string(result.total) + " ; aucune archive n'est écrite."
                                   : "Stopped after " + Counted(result.handled, french, "file", "files") + " of " +
                                         std::to_string(result.total) + "; no archive was written.");
        } else if (french) {
            lines.push_back(Counted(s.files, french, "fichier archivé", "fichiers archivés") + " (" +
                            Counted(s.bytes, french, "octet", "octets") + ") de " +
                            Counted(s.folders, french, "dossier", "dossiers") + " dans " + folder + ", " +
                            Counted(s.errors, french, "erreur", "erreurs") + ".");
        } else {
            lines.push_back("Zipped " + Counted(s.files, french, "file", "files") + " (" +
                            Counted(s.bytes, french, "byte", "bytes") + ") from " +
                            Counted(s.folders, french, "folder", "folders") + " into " + folder + ", " +
                            Counted(s.errors, french, "error", "errors") + ".");
        }
        if (!result.errors.empty()) lines.push_back(french ? "Erreurs :" : "Errors:");
    } else if (french) {
        if (s.cancelled) {
            lines.push_back("Arrêtée après " + Counted(result.handled, french, "fichier", "fichiers") + " sur " +
                            std::to_string(result.total) + " ; les fichiers écrits restent.");
        }
        lines.push_back(Counted(s.files, french, "fichier extrait", "fichiers extraits") + " (" +
                        Counted(s.bytes, french, "octet", "octets") + ") dans " +
                        Counted(s.folders, french, "dossier", "dossiers") + " vers " + folder + ", " +
                        Counted(s.errors, french, "erreur", "erreurs") + ".");
        if (!result.errors.empty()) lines.push_back("Erreurs :");
    } else {
        if (s.cancelled) {
            lines.push_back("Stopped after " + Counted(result.handled, french, "file", "files") + " of " +
                            std::to_string(result.total) + "; the files written stay.");
        }
        lines.push_back("Extracted " + Counted(s.files, french, "file", "files") + " (" +
                        Counted(s.bytes, french, "byte", "bytes") + ") in " +
                        Counted(s.folders, french, "folder", "folders") + " into " + folder + ", " +
                        Counted(s.errors, french, "error", "errors") + ".");
        if (!result.errors.empty()) lines.push_back("Errors:");
    }
    lines.insert(lines.end(), result.errors.begin(), result.errors.end());
    return lines;
}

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
