// ondrel-cli check: a read-only integrity check of a container, one line per
// finding and a summary line.
#include <ostream>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/check.h"
#include "container/check_text.h"
#include "container/error.h"
#include "container/medium.h"
#include "container/path_text.h"

namespace ondrel::cli {

namespace {

constexpr int kSound = 0;
constexpr int kFindings = 1;
constexpr int kCannotOpen = 2;

}  // namespace

void addCheckCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        std::uint8_t language = kEnglish;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Check a container's consistency without writing to it. Exit status: 0 sound (notes, the harmless "
        "deviations some tools write, are allowed), 1 errors or warnings found, 2 the file cannot be opened "
        "or holds none of the media");
    addLanguageOption(*cmd, options->language, "Language of the findings and the summary: en (default) or fr");
    addImageArgs(*cmd, *options);
    cmd->callback([=, &action] {
        action = [=] {
            MediumCheck checked;
            std::string refusal;  // why every other command refuses the medium
            try {
                checked = CheckMedium(*openImage(options->image));
                try {
                    OpenMedium(openImage(options->image));
                } catch (const QlwaError& error) {
                    refusal = errorText(error);
                }
            } catch (const QlwaError& error) {
                printError(io.err, errorText(error));
                return kCannotOpen;
            }
            const CheckReport& report = checked.report;
            // A QXL.WIN container's report is the check's first form; the
            // other media say which medium was checked before it.
            if (checked.kind != MediumKind::QxlWin) io.out << "medium: " << MediumKindName(checked.kind) << '\n';
            // The findings say what is wrong, even with a header the other
            // commands refuse.
            for (const std::string& line : CheckReportLinesIn(report, options->charset, options->language)) {
                io.out << TerminalSafe(line) << '\n';
            }
            if (!refusal.empty()) {
                io.out.flush();
                printError(io.err, refusal);
                return kCannotOpen;
            }
            return report.sound() ? kSound : kFindings;
        };
    });
}

}  // namespace ondrel::cli
