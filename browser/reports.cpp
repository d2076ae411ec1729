/*
 * Writes the container report and the file report line by line into a ReportSink. Both take their
 * lengths from the node's own header and share EntryCountLine, which relies on the NodeListing the
 * caller passes in, so nothing here asks the tree. FileReport sets the caption and clears the sink
 * itself, while ContainerReport only appends, so a sink used again has to be cleared before it.
 */
#include "browser/reports.h"

#include <algorithm>

#include "browser/messages.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel {

namespace {

// Keeps the 32 bits and reads them as signed, so a damaged length prints as a negative number:
// 0xFFFFFFFF gives -1.
std::int32_t asSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

std::string MediumNameText(const std::string& bytes, Charset charset) {
    std::string shown = bytes;
    for (char& c : shown) {
        if (c == '\0') c = ' ';
    }
    return decodeText(shown, charset);
}

void EntryCountLine(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing) {
    // Taken before the branch, so a node of the wrong kind raises even when the count is known and
    // dir goes unused.
    const MediumEntry& dir = node.AsDirectory();
    if (listing.unlisted) {
        // L div 64 - 1 with L taken as signed: a length below 64 (or past
        // 2^31) gives a negative slot count; such a directory has no slot to
        // list.
        const std::int32_t slots = std::max(static_cast<std::int32_t>(dir.header.length()) / 64 - 1, std::int32_t{0});
        // A length of 640 gives 640 / 64 - 1 = 9 slots; a length of 0 gives -1, which max raises
        // to 0.
        sink.AddLine(CurrentMessage(Msg::EntryCount), CurrentMessage(Msg::AtMost) + std::to_string(slots));
    } else {
        sink.AddLine(CurrentMessage(Msg::EntryCount), listing.children);
    }
}

void ContainerReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing,
                     Charset charset) {
    const Medium& medium = node.ContainerMedium();
    sink.AddRawLine(CurrentMessage(Msg::RootDirectoryInfo));
    sink.AddLine(CurrentMessage(Msg::Length), asSigned(node.entry.header.length()));
    EntryCountLine(sink, node, listing);
    sink.AddRawLine("");
    sink.AddRawLine("");
    sink.AddRawLine(MediumInfoHeading(medium.Kind(), CurrentLanguage));
    for (const MediumFact& fact : medium.Facts()) {
        if (fact.gapBefore) sink.AddRawLine("");
        // Only facts marked qlText hold bytes in the medium's character set; the others go out
        // unchanged, as decoding them again would garble accented letters.
        sink.AddLine(std::string(fact.label.in(CurrentLanguage)),
                     fact.qlText ? MediumNameText(fact.value, charset) : fact.value);
    }
}

std::string MediumInfoHeading(MediumKind kind, std::uint8_t language) {
    switch (kind) {
        // Leaves the switch for the catalogue's heading below; the other kinds have their texts
        // here.
        case MediumKind::QxlWin: break;
        case MediumKind::Floppy:
            return std::string(
                Bilingual{"Données sur l'image de disquette", "Information on the floppy image"}.in(language));
        case MediumKind::Microdrive:
            return std::string(
                Bilingual{"Données sur l'image de microdrive", "Information on the microdrive image"}.in(language));
        case MediumKind::Zip:
            return std::string(Bilingual{"Données sur l'archive ZIP", "Information on the ZIP archive"}.in(language));
    }
    return MessageText(language, static_cast<std::uint8_t>(Msg::MediumInfo));
}

void FileReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing) {
    sink.setCaption(CurrentMessage(Msg::QlFileInfo));
    sink.ClearText();
    const std::optional<QdosHeader> h = node.EntryHeader();
    // The caption is set and the text cleared by now, so a raise leaves the sink without lines.
    if (!h) throw QlwaError(CurrentMessageWith(Msg::InternalError, "header not found"));
    const std::uint8_t t = h->type();
    sink.AddLine(CurrentMessage(Msg::FileType), CurrentMessage(FileTypeMessage(t)) + " (#" + std::to_string(t) + ")");
    // The subtraction wraps as unsigned and is then read as signed: a length of 100 shows 36, one
    // of 40 shows -24.
    sink.AddLine(CurrentMessage(Msg::Length), asSigned(node.entry.header.length() - 64u));
    if (t == 1) sink.AddLine(CurrentMessage(Msg::DataZoneSize), asSigned(h->dataSpace()));
    if (t == 255) EntryCountLine(sink, node, listing);
}

}  // namespace ondrel
