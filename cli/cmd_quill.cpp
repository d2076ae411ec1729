// ondrel-cli quill: converts a Quill document to an HTML page or to text.
#include <ostream>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/charset.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"

namespace ondrel::cli {

namespace {

// Messages 13 and 14 with the target's name when the file cannot be written.
void writeOut(Io io, const std::string& target, const std::string& text) {
    if (target.empty() || target == "-") {
        io.out << text;
        return;
    }
    removeTemporariesOnSignals();
    WriteWholeFile(target, text);
}

}  // namespace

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
            const std::string notQuill = "not a Quill document: " + options->path;
            if (!data.DecodesAsQuill()) throw QlwaError(notQuill);
            const auto runs = DecodeQuillDocument(data.All());
            if (!runs) throw QlwaError(notQuill);
            const std::string text = options->to == "html"
                                         ? QuillDocumentPage(*runs, EntryName(file.entry.header), options->charset)
                                         : QuillToText(*runs, options->charset);
            writeOut(io, options->output, text);
            return 0;
        };
    });
}

}  // namespace ondrel::cli
