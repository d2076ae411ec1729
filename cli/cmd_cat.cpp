// ondrel-cli cat: writes a file's data bytes to standard output.
#include <ostream>

#include "cli/cli.h"
#include "container/entry_data.h"

namespace ondrel::cli {

void addCatCommand(CLI::App& app, Io io, Action& action) {
    auto options = std::make_shared<FileArgs>();
    CLI::App* cmd = app.add_subcommand("cat", "Write a file's data (without its 64-byte header) to standard output");
    addFileArgs(*cmd, *options, "File inside the container, names joined with '/'");
    cmd->callback([=, &action] {
        action = [=] {
            OpenedFile file(*options);
            // A damaged chain fails before anything is written.
            file.data.Check();
            file.data.Stream([&](const std::uint8_t* bytes, std::size_t n) {
                io.out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
                checkOutput(io.out);  // stops reading once the output is refused
            });
            return 0;
        };
    });
}

}  // namespace ondrel::cli
