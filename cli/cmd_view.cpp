// ondrel-cli view: shows a file the way the viewer window does, as text,
// Quill document or hex, choosing the first view as the window does.
#include <map>
#include <ostream>

#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/charset.h"
#include "container/error.h"
#include "container/path_text.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"

namespace ondrel::cli {

namespace {

nlohmann::json runsJson(const std::vector<QuillRun>& runs, Charset charset) {
    nlohmann::json list = nlohmann::json::array();
    for (const QuillRun& run : runs) {
        list.push_back({{"text", decodeText(run.text, charset)},
                        {"bold", run.style.bold},
                        {"italic", run.style.italic},
                        {"underline", run.style.underline},
                        {"strikeout", run.style.strikeOut},
                        {"endsParagraph", run.endsParagraph}});
    }
    return list;
}

void showText(Io io, ViewData& data, std::uint8_t language, bool json, Charset charset) {
    const TextViewContent view = data.Text();
    if (json) {
        io.out << nlohmann::json{{"text", decodeText(view.text, charset)}, {"zeroFound", view.zeroFound}}.dump(2)
               << '\n';
    } else {
        io.out << TerminalSafe(decodeText(view.text, charset), true);
    }
    io.out.flush();
    if (view.zeroFound) io.err << MessageText(language, Msg::ZerosWarning) << '\n';
}

void showHex(Io io, ViewData& data, std::uint8_t language, bool json, Charset charset) {
    const HexViewContent view = HexView(data, language, charset);
    if (!json) {
        io.out << view.text();
        return;
    }
    nlohmann::json lines = nlohmann::json::array();
    for (const std::string& line : view.lines) lines.push_back(line.substr(0, line.size() - 2));  // without CR LF
    io.out << nlohmann::json{{"lines", lines}, {"truncated", !view.tail.empty()}}.dump(2) << '\n';
}

void showQuill(Io io, ViewData& data, std::uint8_t language, bool json, Charset charset) {
    const auto runs = DecodeQuillDocument(data.All());
    if (!runs) throw QlwaError(NotQuillError(language));
    if (json) {
        io.out << runsJson(*runs, charset).dump(2) << '\n';
    } else {
        io.out << TerminalSafe(QuillToText(*runs, charset), true);
    }
}

}  // namespace

void addViewCommand(CLI::App& app, Io io, Action& action) {
    struct Options : FileArgs {
        std::string as = "auto";
        std::uint8_t language = kEnglish;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd =
        app.add_subcommand("view", "Show a file as the viewer does: as text, as a Quill document or in hex");
    cmd->add_option("--as", options->as,
                    "View: auto (the viewer's first choice, named on standard error), text, quill or hex")
        ->check(CLI::IsMember({"auto", "text", "quill", "hex"}))
        ->capture_default_str()
        ->type_name("VIEW");
    addLanguageOption(*cmd, options->language, "Language of the messages: en or fr");
    cmd->add_flag("--json", options->json, "Print JSON: the Quill runs as an array; text and hex views as an object");
    addFileArgs(*cmd, *options, "File inside the container, names joined with '/'");
    cmd->callback([=, &action] {
        action = [=] {
            OpenedFile file(*options);
            ViewData data(file.data);
            ViewKind view = ViewKind::Text;
            if (options->as == "auto") {
                view = data.FirstView();
                io.err << TerminalSafe(
                              ViewCaption(EntryName(file.entry.header), view, options->language, options->charset))
                       << '\n';
            } else if (options->as == "quill") {
                view = ViewKind::Quill;
            } else if (options->as == "hex") {
                view = ViewKind::Hex;
            }
            switch (view) {
                case ViewKind::Text: showText(io, data, options->language, options->json, options->charset); break;
                case ViewKind::Quill: showQuill(io, data, options->language, options->json, options->charset); break;
                case ViewKind::Hex: showHex(io, data, options->language, options->json, options->charset); break;
            }
            return 0;
        };
    });
}

}  // namespace ondrel::cli
