// ondrel-cli quill: converts a Quill document to an HTML page or to text.
#include <optional>
#include <ostream>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/charset.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/output_file.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"

namespace ondrel::cli {

void addQuillCommand(CLI::App& app, Io io, Action& action) {
    struct Options : FileArgs {
        std::string to;
        std::string output;
    };
    auto options = std::make_shared<Options>();
    options->charset = Charset::Ql;  // documents come from the QL
    CLI::App* cmd = app.add_subcommand("quill", "Convert a Quill document to an HTML page or to plain text (UTF-8)");
    cmd->add_option("--to", options->to, "Output format: html or txt")
        ->required()
        ->check(CLI::IsMember({"html", "txt"}))
        ->type_name("FORMAT");
    cmd->add_option("-o,--output", options->output, "Write to FILE instead of standard output")->type_name("FILE");
    addFileArgs(*cmd, *options, "Quill document inside the container, names joined with '/'");
    cmd->callback([=, &action] {
        action = [=] {
            OpenedFile file(*options);
            ViewData data(file.data);
            if (!data.DecodesAsQuill()) throw QlwaError("not a Quill document: " + options->path);
            // The conversion is written as the document is decoded: to
            // standard output, or to the target (messages 13 and 14 with
            // its name when it cannot be written), committed at the end.
            std::optional<OutputFile> target;
            if (!options->output.empty() && options->output != "-") {
                removeTemporariesOnSignals();
                target.emplace(options->output);
            }
            const TextSink sink = [&](std::string_view piece) {
                if (target) {
                    target->Write(piece);
                } else {
                    io.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                }
            };
            const auto convert = [&](auto writer) {
                data.QuillRuns([&](const QuillRun& run) { writer.Add(run); });
                writer.Finish();
            };
            if (options->to == "html") {
                convert(QuillDocumentPageWriter(sink, EntryName(file.entry.header), options->charset));
            } else {
                convert(QuillTextWriter(sink, options->charset));
            }
            if (target) target->Commit();
            return 0;
        };
    });
}

}  // namespace ondrel::cli
