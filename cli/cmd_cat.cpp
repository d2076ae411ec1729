// ondrel-cli cat: writes a file's data bytes to standard output.
#include <ostream>

#include "cli/cli.h"
#include "container/entry_data.h"

namespace ondrel::cli {

void addCatCommand(CLI::App& app, Io io, Action& action) {
    auto image = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    auto charset = std::make_shared<Charset>(Charset::Windows1252);
    CLI::App* cmd = app.add_subcommand("cat", "Write a file's data (without its 64-byte header) to standard output");
    addCharsetOption(*cmd, *charset);
    cmd->add_option("IMAGE", *image, "QXL.WIN container file")->required();
    cmd->add_option("PATH", *path, "File inside the container, names joined with '/'")->required();
    cmd->callback([=, &action] {
        action = [=] {
            const OpenedEntry opened = openEntry(*image, *path, *charset);
            EntryData data(opened.container->map(), opened.entry.header);
            // A damaged chain fails before anything is written.
            data.Check();
            data.Stream([&](const std::uint8_t* bytes, std::size_t n) {
                io.out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
                checkOutput(io.out);  // stops reading once the output is refused
            });
            return 0;
        };
    });
}

}  // namespace ondrel::cli
