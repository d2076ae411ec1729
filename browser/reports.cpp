#include "browser/reports.h"

#include <algorithm>

#include "browser/messages.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel {

namespace {

std::int32_t asSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// "label (bytes)"
std::string inBytes(Msg label) { return CurrentMessage(label) + " (" + CurrentMessage(Msg::Bytes) + ")"; }

}  // namespace

std::string MediumNameText(const std::string& bytes, Charset charset) {
    std::string shown = bytes;
    for (char& c : shown) {
        if (c == '\0') c = ' ';
    }
    return decodeText(shown, charset);
}

void EntryCountLine(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing) {
    TQlwaDirectory& dir = node.AsDirectory();
    if (listing.unlisted) {
        // A length below 64 (or past 2^31) gives a negative slot count; such
        // a directory has no slot to list.
        const std::int32_t slots = std::max(dir.EntryCount(), std::int32_t{0});
        sink.AddLine(CurrentMessage(Msg::EntryCount), CurrentMessage(Msg::AtMost) + std::to_string(slots));
    } else {
        sink.AddLine(CurrentMessage(Msg::EntryCount), listing.children);
    }
}

void ContainerReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing,
                     Charset charset) {
    const TQlwaHeader& h = node.ContainerMap().Header();
    // Sizes are products of two header fields and may pass 2^31; they are
    // printed exactly rather than wrapped.
    const std::uint64_t clusterSize = h.clusterSize();
    sink.AddRawLine(CurrentMessage(Msg::RootDirectoryInfo));
    sink.AddLine(CurrentMessage(Msg::Length), asSigned(node.file->Length()));
    EntryCountLine(sink, node, listing);
    sink.AddRawLine("");
    sink.AddRawLine("");
    sink.AddRawLine(CurrentMessage(Msg::MediumInfo));
    sink.AddLine(CurrentMessage(Msg::Name), MediumNameText(h.mediumName(), charset));
    sink.AddLine(CurrentMessage(Msg::FullName), MediumNameText(h.fullName(), charset));
    sink.AddLine(CurrentMessage(Msg::UpdateCheck),
                 std::to_string(h.updateCheckHigh()) + ":" + std::to_string(h.updateCheckLow()));
    sink.AddRawLine("");
    sink.AddLine(inBytes(Msg::TotalSize), std::to_string(h.clusterCount() * clusterSize));
    sink.AddLine(inBytes(Msg::Free), std::to_string(h.freeClusterCount() * clusterSize));
    sink.AddRawLine("");
    sink.AddLine(inBytes(Msg::ClusterSize), std::to_string(clusterSize));
    sink.AddLine(CurrentMessage(Msg::ClusterCount), std::int32_t{h.clusterCount()});
    sink.AddLine(CurrentMessage(Msg::FreeClusterCount), std::int32_t{h.freeClusterCount()});
}

void FileReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, const NodeListing& listing) {
    sink.setCaption(CurrentMessage(Msg::QlFileInfo));
    sink.ClearText();
    const std::optional<QdosHeader> h = node.EntryHeader();
    if (!h) throw QlwaError(CurrentMessageWith(Msg::InternalError, "header not found"));
    const std::uint8_t t = h->type();
    sink.AddLine(CurrentMessage(Msg::FileType), CurrentMessage(FileTypeMessage(t)) + " (#" + std::to_string(t) + ")");
    sink.AddLine(CurrentMessage(Msg::Length), asSigned(node.file->Length() - 64u));
    if (t == 1) sink.AddLine(CurrentMessage(Msg::DataZoneSize), asSigned(h->dataSpace()));
    if (t == 255) EntryCountLine(sink, node, listing);
}

}  // namespace ondrel
