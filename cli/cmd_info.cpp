// ondrel-cli info: the information report on a container or on one of its
// entries, line for line as the explorer's information window shows it.
#include <ostream>

#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "browser/node_object.h"
#include "browser/reports.h"
#include "cli/cli.h"
#include "cli/json_text.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel::cli {

namespace {

// The node objects from the container down to one entry, each child's parent
// pointer aimed at the object before it, as the explorer's tree holds them.
struct NodePath {
    std::vector<std::unique_ptr<TQlwaTreeViewNodeObject>> nodes;
    TQlwaTreeViewNodeObject& target() const { return *nodes.back(); }
};

// Walks the names (bytes as stored) from the container node; false when a
// name is not found or a name goes below a file.
bool walkTo(NodePath& chain, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        TQlwaTreeViewNodeObject& node = chain.target();
        if (node.kind == TQlwaTreeViewNodeObject::kFile) return false;
        std::unique_ptr<TQlwaTreeViewNodeObject> match;
        ListNodeChildren(node, [&](ListedChild child) {
            if (!match && child.caption == name) match = std::move(child.object);
        });
        if (!match) return false;
        chain.nodes.push_back(std::move(match));
    }
    return true;
}

// What info --json says of the node besides the report's lines and the
// medium: its kind and its path (names as stored, "" for the container).
nlohmann::json reportJson(const TQlwaTreeViewNodeObject& node, const std::string& path) {
    const char* kind = node.kind == TQlwaTreeViewNodeObject::kContainer ? "container"
                       : node.kind == TQlwaTreeViewNodeObject::kFile    ? "file"
                                                                        : "directory";
    return {{"kind", kind}, {"path", path}};
}

std::int32_t countChildren(TQlwaTreeViewNodeObject& node) {
    std::int32_t n = 0;
    ListNodeChildren(node, [&](ListedChild) { ++n; });
    return n;
}

}  // namespace

void addInfoCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        std::uint8_t language = kEnglish;
        bool listed = false;
        bool json = false;
        std::string path;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("info", "Report on the container, or on a directory or file inside it");
    addLanguageOption(*cmd, options->language, "Language of the report: en or fr");
    cmd->add_flag("--listed", options->listed,
                  "For a directory or the root: count its entries as after listing it, instead of 'at most' its slots");
    cmd->add_flag("--json", options->json,
                  "Print one JSON object: the report's lines, the medium (qxlwin, floppy, microdrive or zip), the "
                  "kind of node (container, directory or file) and its path");
    addImageArgs(*cmd, *options);
    cmd->add_option("PATH", options->path, "Entry inside the container, names joined with '/' (none: the container)")
        ->type_name("");
    cmd->callback([=, &action] {
        action = [=] {
            CurrentLanguage = options->language;
            NodePath chain;
            std::string storedPath;  // the entry's names as stored, joined with '/'
            chain.nodes.push_back(std::make_unique<TQlwaTreeViewNodeObject>(openImage(options->image)));
            if (!ParseTypedPath(options->path).empty()) {
                // The names are settled on the container, then walked as the
                // explorer's tree holds them.
                const FoundEntry found =
                    findTypedEntryOrThrow(*openMedium(options->image), options->path, options->charset);
                if (!walkTo(chain, found.names)) throw NoSuchEntry(options->path);
                storedPath = found.entry.path;
            }
            TQlwaTreeViewNodeObject& node = chain.target();
            NodeListing listing;
            if (options->listed && node.kind != TQlwaTreeViewNodeObject::kFile) {
                listing = NodeListing::Listed(countChildren(node));
            }
            ReportLines report;
            if (node.kind == TQlwaTreeViewNodeObject::kContainer) {
                ContainerReport(report, node, listing, options->charset);
            } else {
                FileReport(report, node, listing);
            }
            if (options->json) {
                nlohmann::json document = reportJson(node, decodeText(storedPath, options->charset));
                document["lines"] = report.lines;
                document["medium"] = MediumKindName(chain.nodes.front()->ContainerMedium().Kind());
                io.out << ControlsEscaped(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace))
                       << '\n';
                return 0;
            }
            for (const std::string& line : report.lines) io.out << TerminalSafe(line) << '\n';
            return 0;
        };
    });
}

}  // namespace ondrel::cli
