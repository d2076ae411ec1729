// The information reports on a tree node: the container report and the file
// report, written line by line into a report sink (the information window,
// or the command line's output). Labels come from the catalogue in
// CurrentLanguage at the moment the report is written. All texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/node_object.h"
#include "container/charset.h"

namespace ondrel {

// Where a report goes. A report line made by AddLine is the label, ": " and
// the value, nothing else.
class ReportSink {
public:
    virtual ~ReportSink() = default;

    virtual void ClearText() = 0;
    // Appends text as one line, unchanged.
    virtual void AddRawLine(const std::string& text) = 0;
    virtual void setCaption(const std::string& caption) = 0;

    void AddLine(const std::string& label, const std::string& value) { AddRawLine(label + ": " + value); }
    // The integer in decimal, as a signed 32-bit value prints.
    void AddLine(const std::string& label, std::int32_t value) { AddLine(label, std::to_string(value)); }
};

// A sink that keeps the lines and the caption.
class ReportLines : public ReportSink {
public:
    void ClearText() override { lines.clear(); }
    void AddRawLine(const std::string& text) override { lines.push_back(text); }
    void setCaption(const std::string& text) override { caption = text; }

    std::string caption;
    std::vector<std::string> lines;
};

// What only the tree knows of a directory or container node: whether it
// still holds its placeholder, and otherwise how many children it has.
struct NodeListing {
    bool unlisted = true;
    std::int32_t children = 0;

    static NodeListing Unlisted() { return {true, 0}; }
    static NodeListing Listed(std::int32_t children) { return {false, children}; }
};

// The line that counts a directory's files and subdirectories: "at most" the
// number of slots while unlisted, the number of children once listed. Raises
// message 19 when the node is neither a container nor a directory.
void EntryCountLine(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing);

// The report on a container node (its root directory and what its medium's
// header holds, Medium::Facts). Sets no caption and reads nothing from the
// container file. The medium name is shown in charset.
void ContainerReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing,
                     Charset charset = Charset::Windows1252);

// The heading of the medium's part of the container report, in language:
// message 23 for a QXL.WIN container.
std::string MediumInfoHeading(MediumKind kind, std::uint8_t language);

// The report on a directory or file node, from its entry in the parent
// directory: sets the caption to message 33 and clears the text first.
// Raises message 19 followed by ": header not found" when the node has no
// entry (a container).
void FileReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing = {});

// The medium name bytes of a header shown as text: each zero byte becomes a
// blank, every other byte is taken as Windows-1252 (or as charset).
std::string MediumNameText(const std::string& bytes, Charset charset = Charset::Windows1252);

}  // namespace ondrel
