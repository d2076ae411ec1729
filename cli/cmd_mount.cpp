// ondrel-cli mount and umount: serves a container's tree as a read-only
// folder through FUSE 3, and ends such a mount.
#include <ostream>

#include "browser/messages.h"
#include "cli/cli.h"
#include "extraction/options.h"
#include "mount/mount_run.h"

namespace ondrel::cli {

// Registers mount and umount, two subcommands that share no state. For each, parsing fills a
// shared object and the callback stores an action for later. The mount action gathers the parsed
// options into a MountRequest and hands it to RunMount with the error stream; the umount action
// passes just the folder to RunUnmount. In both, the value returned by that call becomes the
// action's result.
void addMountCommands(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool foreground = false;
        StyleChoice style;
        std::vector<std::string> fuseOptions;
        std::string mountPoint;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd =
        app.add_subcommand("mount",
                           "Serve the container's tree read-only at MOUNTPOINT (FUSE 3), named as extract -R names it, "
                           "until fusermount3 -u MOUNTPOINT or ondrel-cli umount MOUNTPOINT");
    cmd->add_flag("-f,--foreground", options->foreground,
                  "Stay in the foreground and log to standard error (else: in the background, logging to syslog)");
    addStyleOptions(*cmd, options->style,
                    "The files as extract -R --style writes them: simple (bare data), qlay (and a qlay.dir in each "
                    "folder), qemul (Q-emuLator files), qlay+qemul, simple+qemul (default simple)");
    addImageArgs(*cmd, *options);
    cmd->add_option("-o", options->fuseOptions,
                    "FUSE mount options, comma-separated (allow_other, ...); ro is always set")
        ->type_name("OPTIONS");
    cmd->add_option("MOUNTPOINT", options->mountPoint, "An existing folder to serve the tree at")
        ->required()
        ->type_name("");
    cmd->callback([=, &action] {
        // Called for its check alone, the result being dropped. It runs before the action is
        // assigned, so a style that makes it throw leaves no mount to run.
        StyleOptions(options->style);  // refuses a missing extension
        action = [=] {
            // Filled when the action runs, not when the command is registered, since the options
            // hold only their defaults until parsing is done.
            MountRequest request;
            request.image = options->image;
            request.mountPoint = options->mountPoint;
            request.settings.style = StyleValue(options->style.style);
            request.settings.extension = options->style.extension;
            request.settings.charset = options->charset;
            request.foreground = options->foreground;
            request.fuseOptions = options->fuseOptions;
            return RunMount(request, io.err);
        };
    });

    // Held by shared pointer because CLI11 writes through the reference to the string after this
    // function has returned; the lambdas' copies keep it alive until the action reads it.
    auto point = std::make_shared<std::string>();
    CLI::App* umount = app.add_subcommand("umount", "End the mount at MOUNTPOINT (fusermount3 -u)");
    umount->add_option("MOUNTPOINT", *point, "The folder a container is mounted at")->required()->type_name("");
    umount->callback([=, &action] { action = [=] { return RunUnmount(*point); }; });
}

}  // namespace ondrel::cli
