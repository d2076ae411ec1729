/*
 * Proposes an archive name for a node and writes the node through ZipFile or ZipTree, gathering
 * the outcome in one FolderExtractResult.
 */
#include "browser/zip_extract.h"

#include "browser/node_commands.h"
#include "extraction/zip_export.h"

namespace ondrel {

std::string ZipArchiveProposal(const TQlwaTreeViewNodeObject& node, const std::string& caption) {
    if (node.kind != TQlwaTreeViewNodeObject::kContainer) return caption + ".zip";
    // The container path "/media/a.win" proposes "a.win.zip"; a path without a slash is kept
    // whole.
    const std::size_t slash = caption.rfind('/');
    return (slash == std::string::npos ? caption : caption.substr(slash + 1)) + ".zip";
}

FolderExtractResult ZipNode(const TQlwaTreeViewNodeObject& node, const std::string& out,
                            const std::function<bool(const TreeExportProgress&)>& progress, Charset charset,
                            ExistingPolicy onExisting, std::function<bool()> keepGoing) {
    FolderExtractResult result;
    TreeExportCallbacks callbacks = ResultCallbacks(result, progress, std::move(onExisting));
    callbacks.keepGoing = std::move(keepGoing);
    ZipOptions options;
    options.charset = charset;
    if (node.kind == TQlwaTreeViewNodeObject::kFile) {
        // The header is checked before ZipFile is called, so a node that fails the check raises
        // before any archive is begun.
        const QdosHeader header = CheckedFileHeader(node);
        // The entry's name is decoded with the same charset that options carries.
        result.summary = ZipFile(node.ContainerMedium(), {header, node.entry.ref},
                                 decodeText(EntryName(header), charset), out, options, callbacks);
    } else {
        result.summary = ZipTree(node.ContainerMedium(), node.AsDirectory(), out, options, callbacks);
    }
    return result;
}

}  // namespace ondrel
