// ondrel-cli ls: lists a directory of a container, or a whole tree.
#include <iomanip>
#include <ostream>

#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel::cli {

namespace {

const std::string& typeName(std::uint8_t type) {
    return MessageText(kEnglish, static_cast<std::uint8_t>(FileTypeMessage(type)));
}

nlohmann::json entryJson(const TreeEntry& t) {
    const QdosHeader& e = t.header;
    return nlohmann::json{
        {"path", decodeWindows1252(t.path)},
        {"name", decodeWindows1252(EntryName(e))},
        {"slot", t.slot},
        {"kind", IsDirectoryEntry(e) ? "directory" : "file"},
        {"type", e.type()},
        {"length", e.length()},
        {"dataLength", e.dataLength()},
        {"access", e.access()},
        {"dataSpace", e.dataSpace()},
        {"extraInfo", e.extraInfo()},
        {"updateDate", e.updateDate()},
        {"version", e.version()},
        {"firstCluster", e.firstCluster()},
        {"backupDate", e.backupDate()},
    };
}

void longLine(std::ostream& out, const TreeEntry& t) {
    const QdosHeader& e = t.header;
    out << std::setw(3) << int{e.type()} << ' ' << std::left << std::setw(10) << typeName(e.type()) << std::right
        << ' ' << std::setw(10) << e.dataLength() << ' ' << std::setw(10) << e.dataSpace() << ' ' << std::setw(5)
        << e.firstCluster() << "  " << decodeWindows1252(t.path) << '\n';
}

}  // namespace

void addLsCommand(CLI::App& app, Io io, Action& action) {
    struct Options {
        bool recursive = false;
        bool longForm = false;
        bool json = false;
        std::string image;
        std::string path;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("ls", "List a directory (the root by default)");
    cmd->add_flag("-R,--recursive", options->recursive, "List the whole tree below, depth first in slot order");
    cmd->add_flag("-l,--long", options->longForm, "Show type, data length, data space and first cluster");
    cmd->add_flag("--json", options->json, "Print one JSON array of the listed entries");
    cmd->add_option("IMAGE", options->image, "QXL.WIN container file")->required();
    cmd->add_option("PATH", options->path, "Directory inside the container, names joined with '/'");
    cmd->callback([=, &action] {
        action = [=] {
            auto container = openContainer(options->image);
            std::unique_ptr<TQlwaCachedFile> owned;
            TQlwaDirectory* dir = &container->root();
            if (!options->path.empty()) {
                const TreeEntry start = findEntryOrThrow(*container, options->path);
                if (!IsDirectoryEntry(start.header)) throw QlwaError("not a directory: " + options->path);
                owned = OpenEntry(container->map(), start.header);
                dir = static_cast<TQlwaDirectory*>(owned.get());
            }
            int status = 0;
            WalkOptions walk;
            walk.recursive = options->recursive;
            walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
                io.err << "ondrel-cli: " << decodeWindows1252(d.path) << ": " << error.what() << "\n";
                status = 1;
            };
            nlohmann::json list = nlohmann::json::array();
            WalkTree(container->map(), *dir, options->path, walk, [&](const TreeEntry& t) {
                if (options->json) {
                    list.push_back(entryJson(t));
                } else if (options->longForm) {
                    longLine(io.out, t);
                } else {
                    io.out << decodeWindows1252(t.path) << '\n';
                }
            });
            if (options->json) io.out << list.dump(2) << '\n';
            return status;
        };
    });
}

}  // namespace ondrel::cli
