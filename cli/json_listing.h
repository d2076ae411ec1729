// The JSON listing of entries that ls --json and find --json print.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/json_text.h"
#include "container/charset.h"
#include "container/container.h"
#include "container/directory.h"

namespace ondrel::cli {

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

}  // namespace ondrel::cli
