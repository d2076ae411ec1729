// ondrel-cli ls: lists a directory of a container, or a whole tree.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "browser/messages.h"
#include "cli/cli.h"
#include "cli/json_text.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel::cli {

namespace {

const std::string& typeName(std::uint8_t type) { return MessageText(kEnglish, FileTypeMessage(type)); }

// The listing as JSON: an array of one object per entry with its keys in
// sorted order, two blanks of indent, strings as UTF-8 -- the text that
// nlohmann::json's dump(2) gives, with the string escapes of
// cli/json_text.h. It is written as the walk goes, through a
// small buffer: building the document first, or the whole text, made
// listing a tree of thousands of entries several times slower than walking
// it (the time went to allocating and touching fresh memory).
class JsonListing {
public:
    // medium: the "medium" field of every entry (MediumKindName).
    JsonListing(std::ostream& out, Charset charset, std::string_view medium)
        : out_(out), charset_(charset), medium_(medium) {}

    void add(const TreeEntry& t) {
        const QdosHeader& e = t.header;
        const std::string name = decodeText(EntryName(e), charset_);
        const std::string path = decodeText(t.path, charset_);
        // Fixed text and 14 numbers take under 400 bytes; an escape, 6 per byte.
        reserve(400 + medium_.size() + kJsonBytesPerByte * (name.size() + path.size()));
        put(count_++ == 0 ? "\n  {\n" : ",\n  {\n");
        number("    \"access\": ", e.access());
        number("    \"backupDate\": ", e.backupDate());
        number("    \"dataLength\": ", e.dataLength());
        number("    \"dataSpace\": ", e.dataSpace());
        number("    \"extraInfo\": ", e.extraInfo());
        number("    \"firstCluster\": ", e.firstCluster());
        put(IsDirectoryEntry(e) ? "    \"kind\": \"directory\",\n" : "    \"kind\": \"file\",\n");
        number("    \"length\": ", e.length());
        put("    \"medium\": ");
        string(medium_);
        put(",\n    \"name\": ");
        string(name);
        put(",\n    \"path\": ");
        string(path);
        put(",\n");
        number("    \"slot\": ", t.slot);
        number("    \"type\": ", e.type());
        number("    \"updateDate\": ", e.updateDate());
        number("    \"version\": ", e.version(), "\n  }");
    }

    // Closes the array (after the entries listed so far) and writes the rest.
    void finish() {
        reserve(4);
        put(count_ == 0 ? "]\n" : "\n]\n");
        flush();
    }

private:
    static constexpr std::size_t kFlushAt = 32 * 1024;

    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }
    // Room for n more bytes.
    void reserve(std::size_t n) {
        if (used_ > kFlushAt) flush();
        if (used_ + n > text_.size()) text_.resize(std::max(2 * text_.size(), used_ + n));
    }
    void put(std::string_view s) {
        std::memcpy(text_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void number(std::string_view key, std::int64_t value, std::string_view after = ",\n") {
        put(key);
        char* at = text_.data() + used_;
        used_ += static_cast<std::size_t>(std::to_chars(at, at + 20, value).ptr - at);
        put(after);
    }
    void string(std::string_view s) {
        used_ = static_cast<std::size_t>(WriteJsonString(text_.data() + used_, s) - text_.data());
    }

    std::ostream& out_;
    Charset charset_;
    std::string_view medium_;
    std::string text_ = std::string(2 * kFlushAt, '[');
    std::size_t used_ = 1;  // the opening bracket
    std::size_t count_ = 0;
};

// The last number is the medium's own for the entry (its first cluster on
// QXL.WIN, its file number on a floppy or a cartridge), blank where it has
// none.
void longLine(std::ostream& out, const Medium& medium, const TreeEntry& t, Charset charset) {
    const QdosHeader& e = t.header;
    out << std::setw(3) << int{e.type()} << ' ' << std::left << std::setw(10) << typeName(e.type()) << std::right << ' '
        << std::setw(10) << e.dataLength() << ' ' << std::setw(10) << e.dataSpace() << ' ' << std::setw(5);
    if (const std::optional<std::uint64_t> number = medium.ListedNumber(t.Entry())) {
        out << *number;
    } else {
        out << "";
    }
    out << "  " << ShownText(t.path, charset) << '\n';
}

}  // namespace

void addLsCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool recursive = false;
        bool longForm = false;
        bool json = false;
        std::string path;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("ls", "List a directory (the root by default)");
    cmd->add_flag("-R,--recursive", options->recursive, "List the whole tree below, depth first in slot order");
    cmd->add_flag("-l,--long", options->longForm, "Show type, data length, data space and first cluster");
    cmd->add_flag("--json", options->json, "Print one JSON array of the listed entries");
    addImageArgs(*cmd, *options);
    cmd->add_option("PATH", options->path, "Directory inside the container, names joined with '/'");
    cmd->callback([=, &action] {
        action = [=] {
            auto medium = openMedium(options->image);
            MediumEntry dir = medium->Root();
            // The listed paths start with the directory's names as stored,
            // which may differ from the typed ones (found in another charset).
            // JSON keeps the names as stored; text joins them escaped.
            std::string prefix;
            if (!ParseTypedPath(options->path).empty()) {
                const FoundEntry start = findTypedEntryOrThrow(*medium, options->path, options->charset);
                prefix = options->json ? start.entry.path : start.escapedPath;
                if (!IsDirectoryEntry(start.entry.header)) throw QlwaError("not a directory: " + options->path);
                dir = start.entry.Entry();
            }
            int status = 0;
            WalkOptions walk;
            walk.recursive = options->recursive;
            walk.escapedPaths = !options->json;
            walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
                printError(io.err, ShownText(d.path, options->charset) + ": " + errorText(error));
                status = 1;
            };
            // JSON is written as the walk goes; when the walk fails, the
            // array is closed after the entries listed before the error,
            // as the plain listing keeps them too.
            std::optional<JsonListing> json;
            if (options->json) json.emplace(io.out, options->charset, MediumKindName(medium->Kind()));
            try {
                WalkTree(*medium, dir, prefix, walk, [&](const TreeEntry& t) {
                    if (json) {
                        json->add(t);
                    } else if (options->longForm) {
                        longLine(io.out, *medium, t, options->charset);
                    } else {
                        io.out << ShownText(t.path, options->charset) << '\n';
                    }
                });
            } catch (...) {
                if (json) json->finish();
                throw;
            }
            if (json) json->finish();
            return status;
        };
    });
}

}  // namespace ondrel::cli
