// ondrel-cli view: shows a file the way the viewer window does, as text,
// Quill document or hex, choosing the first view as the window does.
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "cli/cli.h"
#include "cli/json_text.h"
#include "container/charset.h"
#include "container/error.h"
#include "container/path_text.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"

namespace ondrel::cli {

namespace {

// Output that is written as it is made, through a buffer of about 64 KB.
class Streamed {
public:
    explicit Streamed(std::ostream& out) : out_(out) {}
    ~Streamed() { flush(); }
    Streamed(const Streamed&) = delete;
    Streamed& operator=(const Streamed&) = delete;

    std::string& text() { return text_; }
    void written() {
        if (text_.size() >= kFlushAt) flush();
    }
    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    std::ostream& out_;
    std::string text_;
};

const char* boolText(bool value) { return value ? "true" : "false"; }

// The text view; as JSON, the object nlohmann::json's dump(2) gives for
// {"text", "zeroFound"} (with the string escapes of cli/json_text.h),
// written as the text is read.
void showText(Io io, ViewData& data, std::uint8_t language, bool json, Charset charset) {
    bool zeroFound = false;
    {
        Streamed out(io.out);
        if (json) out.text() += "{\n  \"text\": \"";
        zeroFound = data.StreamText([&](std::string_view piece) {
            const std::string text = decodeText(piece, charset);
            if (json) {
                std::string escaped;
                AppendJsonString(escaped, text);
                out.text().append(escaped, 1, escaped.size() - 2);  // without its quotes
            } else {
                out.text() += TerminalSafe(text, true);
            }
            out.written();
        });
        if (json) out.text() += std::string("\",\n  \"zeroFound\": ") + boolText(zeroFound) + "\n}\n";
    }
    io.out.flush();
    if (zeroFound) io.err << MessageText(language, Msg::ZerosWarning) << '\n';
}

void showHex(Io io, ViewData& data, std::uint8_t language, bool json, Charset charset) {
    const HexViewContent view = HexView(data, language, charset);
    if (!json) {
        io.out << view.text();
        return;
    }
    nlohmann::json lines = nlohmann::json::array();
    for (const std::string& line : view.lines) lines.push_back(line.substr(0, line.size() - 2));  // without CR LF
    io.out << ControlsEscaped(nlohmann::json{{"lines", lines}, {"truncated", !view.tail.empty()}}.dump(2)) << '\n';
}

// The Quill view as text, or as JSON: the array of runs nlohmann::json's
// dump(2) gives (keys in sorted order, with the string escapes of
// cli/json_text.h), written run by run as the document is decoded.
void showQuill(Io io, ViewData& data, std::uint8_t language, bool json, Charset charset) {
    Streamed out(io.out);
    bool first = true;
    const auto jsonRun = [&](const QuillRun& run) {
        std::string& text = out.text();
        text += first ? "[\n  {\n    \"bold\": " : ",\n  {\n    \"bold\": ";
        first = false;
        text += boolText(run.style.bold);
        text += ",\n    \"endsParagraph\": ";
        text += boolText(run.endsParagraph);
        text += ",\n    \"italic\": ";
        text += boolText(run.style.italic);
        text += ",\n    \"strikeout\": ";
        text += boolText(run.style.strikeOut);
        text += ",\n    \"text\": ";
        AppendJsonString(text, decodeText(run.text, charset));
        text += ",\n    \"underline\": ";
        text += boolText(run.style.underline);
        text += "\n  }";
        out.written();
    };
    QuillTextWriter plain(
        [&](std::string_view piece) {
            out.text() += TerminalSafe(piece, true);
            out.written();
        },
        charset);
    const bool decoded = json ? data.QuillRuns(jsonRun) : data.QuillRuns([&](const QuillRun& run) { plain.Add(run); });
    if (!decoded) throw QlwaError(NotQuillError(language));
    if (json) {
        out.text() += "\n]\n";  // a document has at least one run
    } else {
        plain.Finish();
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
