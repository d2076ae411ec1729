// ondrel-cli check: a read-only integrity check of a container, one line per
// finding and a summary line.
#include <ostream>

#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/check.h"
#include "container/check_text.h"
#include "container/error.h"
#include "container/medium.h"
#include "container/path_text.h"

namespace ondrel::cli {

namespace {

// These statuses belong to check alone and differ from the tool's general ones, where 1 is an
// error of the system and 2 a usage error. Here 2 is also returned after a full report, when
// OpenMedium refuses the image.
constexpr int kSound = 0;
constexpr int kFindings = 1;
constexpr int kCannotOpen = 2;

const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Note: return "note";
    }
    // Reached only by a value outside the three cases, which is then named an error.
    return "error";
}

// The report as JSON (docs/cli-json.md): texts in language, paths as stored
// shown in charset.
nlohmann::json reportJson(const CheckReport& report, Charset charset, std::uint8_t language) {
    nlohmann::json findings = nlohmann::json::array();
    for (const CheckFinding& f : report.findings) {
        // The place is decoded only when it is a path as stored; otherwise it is passed on as it
        // stands. The list of name and value pairs becomes one JSON object, appended to the array.
        findings.push_back({{"severity", severityName(f.severity)},
                            {"place", f.placeIsPath ? decodeText(f.place, charset) : f.place},
                            {"placeIsPath", f.placeIsPath},
                            {"text", FindingText(f, language)},
                            {"otherPath", decodeText(f.otherPath, charset)},
                            {"clusters", f.clusters},
                            {"line", FindingLineIn(f, charset, language)}});
    }
    return {{"sound", report.sound()},
            {"complete", report.complete},
            {"errors", report.count(Severity::Error)},
            {"warnings", report.count(Severity::Warning)},
            {"notes", report.count(Severity::Note)},
            {"findings", findings},
            {"clusters", report.clusters},
            {"clusterSize", report.clusterSize},
            {"mapClusters", report.mapClusters},
            {"usedClusters", report.usedClusters},
            {"chains", report.chains},
            {"freeClusters", report.freeClusters},
            {"lostClusters", report.lostClusters},
            {"directories", report.directories},
            {"entries", report.entries},
            {"summary", CheckSummaryLineIn(report, language)}};
}

}  // namespace

void addCheckCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        std::uint8_t language = kEnglish;
        bool json = false;
    };
    // Parsing fills the options after this function has returned, so they live on the heap, and
    // both lambdas keep them alive through their copies of the pointer.
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Check a container's consistency without writing to it. Exit status: 0 sound (notes, the harmless "
        "deviations some tools write, are allowed), 1 errors or warnings found, 2 the file cannot be opened "
        "or holds none of the media");
    addLanguageOption(*cmd, options->language, "Language of the findings and the summary: en or fr");
    cmd->add_flag("--json", options->json,
                  "Print one JSON object: the verdict, each finding (severity, place, text) and the cluster counts");
    addImageArgs(*cmd, *options);
    // The callback only stores the work in action, which it holds by reference, so the caller's
    // action must outlive the parsing. The inner lambda copies what it needs, but the streams
    // inside io stay references.
    cmd->callback([=, &action] {
        action = [=] {
            MediumCheck checked;
            std::string refusal;  // why every other command refuses the medium
            try {
                checked = CheckMedium(*openImage(options->image));
                // A try of its own keeps a refusal here from reaching the outer catch, which would
                // return before the report is printed.
                try {
                    // Opened only to see whether it throws; the medium is dropped at once.
                    // OpenMedium takes ownership of its source, hence a second opening of the
                    // image.
                    OpenMedium(openImage(options->image));
                } catch (const QlwaError& error) {
                    refusal = errorText(error);
                }
            } catch (const QlwaError& error) {
                // No report exists at this point, so out stays empty, even with --json.
                printError(io.err, errorText(error));
                return kCannotOpen;
            }
            const CheckReport& report = checked.report;
            // A QXL.WIN container's report is the check's first form; the
            // other media say which medium was checked before it.
            // The findings say what is wrong, even with a header the other
            // commands refuse. The JSON names the medium in a key of its own.
            if (options->json) {
                nlohmann::json document = reportJson(report, options->charset, options->language);
                document["medium"] = MediumKindName(checked.kind);
                io.out << document.dump(2) << '\n';
            } else {
                if (checked.kind != MediumKind::QxlWin) {
                    io.out << "medium: " << MediumKindName(checked.kind) << '\n';
                }
                for (const std::string& line : CheckReportLinesIn(report, options->charset, options->language)) {
                    io.out << TerminalSafe(line) << '\n';
                }
            }
            if (!refusal.empty()) {
                // Flushed first so that the report comes before the refusal when both streams go
                // to the same place.
                io.out.flush();
                printError(io.err, refusal);
                return kCannotOpen;
            }
            // Reached only without a refusal: a sound report on a refused medium has already ended
            // with 2, not 0.
            return report.sound() ? kSound : kFindings;
        };
    });
}

}  // namespace ondrel::cli
