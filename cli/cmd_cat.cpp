// ondrel-cli cat: writes a file's data bytes to standard output.
#include <ostream>

#include "cli/cli.h"

namespace ondrel::cli {

void addCatCommand(CLI::App& app, Io io, Action& action) {
    auto image = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("cat", "Write a file's data (without its 64-byte header) to standard output");
    cmd->add_option("IMAGE", *image, "QXL.WIN container file")->required();
    cmd->add_option("PATH", *path, "File inside the container, names joined with '/'")->required();
    cmd->callback([=, &action] {
        action = [=] {
            auto container = openContainer(*image);
            const TreeEntry entry = findEntryOrThrow(*container, *path);
            auto file = OpenEntry(container->map(), entry.header);
            const auto data = file->ReadAll();
            io.out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() - 1));
            return 0;
        };
    });
}

}  // namespace ondrel::cli
