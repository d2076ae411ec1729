/*
 * Serves a QXL.WIN container as a medium: its root, its directories, its files' data and its
 * facts. The medium owns the map and one root directory object, and the cursors and readers it
 * hands out refer to them, so they must not outlive it. Directory records come through a cursor
 * that claims each chain cluster before it gives out an entry. File data is taken in spans that
 * either still lie in the container or are already in memory, and the readers handle both.
 */
#include "container/qxl_medium.h"

#include <algorithm>
#include <cstring>

#include "container/bytes.h"
#include "container/check.h"
#include "container/error.h"
#include "container/medium_bidders.h"
#include "container/qlwa_header.h"
#include "container/walk_bounds.h"

namespace ondrel {

namespace {

// A QDOS header for the root: type 255, no name, the root's length and
// first cluster.
QdosHeader rootHeader(const TQlwaHeader& h) {
    // The length is stored big-endian at byte 0, the type at byte 5 and the first cluster at byte
    // 58. OpenDirectory knows the root by this same pair of length and first cluster.
    QdosHeader root;
    std::uint8_t* b = root.bytes().data();
    const std::uint32_t length = h.rootLength();
    b[0] = static_cast<std::uint8_t>(length >> 24);
    b[1] = static_cast<std::uint8_t>(length >> 16);
    b[2] = static_cast<std::uint8_t>(length >> 8);
    b[3] = static_cast<std::uint8_t>(length);
    b[5] = 255;
    b[58] = static_cast<std::uint8_t>(h.rootCluster() >> 8);
    b[59] = static_cast<std::uint8_t>(h.rootCluster());
    return root;
}

// A directory's slots, read through its chain; every cluster of the chain
// that holds a slot read is claimed through the walk's bounds.
class QxlDirectoryCursor : public DirectoryCursor {
public:
    // Over the medium's root directory (kept by the medium, with its cache).
    QxlDirectoryCursor(TQlwaDirectory& dir, WalkBounds* bounds) : dir_(dir), bounds_(bounds) {}
    // For a directory below the root, the cursor makes its own directory object. The member owned_
    // is declared before dir_, so the object exists when dir_ is bound to it; swapping the two
    // would bind a reference through an empty pointer.
    QxlDirectoryCursor(TQlwaMap& map, const QdosHeader& entry, WalkBounds* bounds)
        : owned_(std::make_unique<TQlwaDirectory>(map, entry.firstCluster(), entry.length())),
          dir_(*owned_),
          bounds_(bounds) {}

    std::uint32_t Slots() const override { return static_cast<std::uint32_t>(ListedSlots(dir_)); }

    MediumEntry Entry(std::uint32_t slot) override {
        const QdosHeader e = dir_.Entry(static_cast<std::int32_t>(slot));
        if (bounds_ != nullptr) {
            // The clusters of the chain up to the one holding the slot's
            // record (record slot + 1).
            const std::uint32_t recordsPerCluster = dir_.Map().ClusterSize() / QdosHeader::kSize;
            // Record 0 is the directory's own header, hence slot + 1. With clusters of 2048 bytes
            // there are 32 records in each: slot 30 is record 31 at position 0, and slot 31 is
            // record 32 at position 1. The loop claims the positions not claimed so far, so a
            // repeated cluster raises its error before the entry is returned.
            const std::uint32_t position = (slot + 1) / recordsPerCluster;
            for (; claimed_ <= position; ++claimed_) bounds_->Claim(dir_.ChainEntry(claimed_));
        }
        return QxlEntry(e);
    }

    void Finish() override { dir_.CheckLength(); }

private:
    std::unique_ptr<TQlwaDirectory> owned_;  // none for the root
    TQlwaDirectory& dir_;
    WalkBounds* bounds_;
    std::uint32_t claimed_ = 0;  // chain positions claimed so far
};

std::unique_ptr<Medium> openQxl(std::unique_ptr<ByteSource> source) {
    return std::make_unique<QxlMedium>(std::move(source));
}

// Looks at the first four bytes alone. The field rules are tested when TQlwaMap is built, so a
// source accepted here can still be refused on opening.
bool bidQxl(ByteSource&, const std::uint8_t* head, std::size_t got) { return got >= 4 && BytesEqual(head, "QLWA", 4); }

}  // namespace

const MediumBidder& QxlWinBidder() {
    static const MediumBidder bidder{MediumKind::QxlWin, bidQxl, openQxl, CheckContainer};
    return bidder;
}

std::unique_ptr<TQlwaCachedFile> OpenEntry(TQlwaMap& map, const QdosHeader& entry) {
    if (IsDirectoryEntry(entry)) {
        return std::make_unique<TQlwaDirectory>(map, entry.firstCluster(), entry.length());
    }
    return std::make_unique<TQlwaCachedFile>(map, entry.firstCluster(), entry.length());
}

MediumEntry QxlEntry(const QdosHeader& header) { return {header, header.firstCluster()}; }

// The map is declared before the root and so is built first, as the root needs both the map and
// its header. A bad header throws before the root is made.
QxlMedium::QxlMedium(std::unique_ptr<ByteSource> source)
    : map_(std::make_unique<TQlwaMap>(std::move(source))),
      root_(std::make_unique<TQlwaDirectory>(*map_, map_->Header().rootCluster(), map_->Header().rootLength())) {}

QxlMedium::~QxlMedium() {
    // The root directory was made over the map, so it goes first.
    root_.reset();
    map_.reset();
}

MediumEntry QxlMedium::Root() { return QxlEntry(rootHeader(map_->Header())); }

std::unique_ptr<DirectoryCursor> QxlMedium::OpenDirectory(const MediumEntry& dir, WalkBounds* bounds) {
    const TQlwaHeader& h = map_->Header();
    // Both values must match. An entry that points at the root's cluster with another length gets
    // a directory object of its own rather than the shared one.
    if (dir.ref == h.rootCluster() && dir.header.length() == h.rootLength()) {
        return std::make_unique<QxlDirectoryCursor>(*root_, bounds);
    }
    return std::make_unique<QxlDirectoryCursor>(*map_, dir.header, bounds);
}

std::unique_ptr<EntryReader> QxlMedium::OpenData(const MediumEntry& file) {
    return std::make_unique<QxlEntryReader>(*map_, file.header);
}

std::vector<MediumFact> QxlMedium::Facts() const {
    const TQlwaHeader& h = map_->Header();
    // Sizes are products of two header fields and may pass 2^31; they are
    // given exactly rather than wrapped.
    const std::uint64_t clusterSize = h.clusterSize();
    auto n = [](std::uint64_t v) { return std::to_string(v); };
    return {
        {{"Nom", "Name"}, h.mediumName(), true, false},
        {{"Nom complet", "Full name"}, h.fullName(), true, false},
        {{"Numéro de vérification", "Update check"},
         n(h.updateCheckHigh()) + ":" + n(h.updateCheckLow()),
         false,
         false},
        {{"Taille totale (octets)", "Total size (bytes)"}, n(h.clusterCount() * clusterSize), false, true},
        {{"Zone libre (octets)", "Free (bytes)"}, n(h.freeClusterCount() * clusterSize), false, false},
        {{"Taille d'un bloc (\"cluster\") (octets)", "Cluster size (bytes)"}, n(clusterSize), false, true},
        {{"Nombre de blocs", "Number of clusters"}, n(h.clusterCount()), false, false},
        {{"Nombre de blocs libres", "Number of free clusters"}, n(h.freeClusterCount()), false, false},
    };
}

// Works on the source itself, not on the header and map clusters this medium has loaded.
CheckReport QxlMedium::Check(const CheckCallbacks& callbacks) { return CheckContainer(map_->source(), callbacks); }

MediumSpace QxlMedium::Space() {
    MediumSpace space;
    space.unitSize = map_->ClusterSize();
    space.units = map_->ClusterCount();
    space.freeUnits = map_->Header().freeClusterCount();
    return space;
}

QxlEntryReader::QxlEntryReader(TQlwaMap& map, const QdosHeader& entry)
    : map_(map), file_(map, entry.firstCluster(), entry.length()) {}

// The first 64 bytes of a file's chain are not data: length 100 gives 36 bytes, while 64 or 10
// gives 0.
std::uint64_t QxlEntryReader::Size() const { return file_.Length() <= 64 ? 0 : file_.Length() - 64; }

void QxlEntryReader::Stream(const DataSink& sink) {
    const std::uint64_t size = Size();
    if (size == 0) return;
    file_.CheckLength();
    // This size is also the longest span asked for below, so that one span fits an empty buffer.
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kStreamChunk)));
    // Runs are read into the buffer behind each other and the buffer is
    // delivered when the next run does not fit, so a scattered file reaches
    // the sink in full pieces too.
    std::size_t fill = 0;
    auto deliver = [&] {
        if (fill == 0) return;
        const std::size_t k = fill;
        // Cleared before the sink is called: if the sink throws, the handler below calls deliver
        // again and must find nothing to send a second time.
        fill = 0;
        sink(buffer_.data(), k);
    };
    try {
        file_.ForEachSpan(
            64, file_.Length(), buffer_.size(),
            [&](std::uint64_t offset, std::size_t n) {
                // With a buffer of 100 bytes holding 70, a span of 40 first sends the 70 and is
                // then read at the start of the buffer.
                if (fill + n > buffer_.size()) deliver();
                map_.ReadSpan(offset, n, buffer_.data() + fill);
                // Counted after the read, so a read that throws leaves just the earlier, whole
                // spans pending.
                fill += n;
            },
            [&](const std::uint8_t* data, std::size_t n) {
                // Bytes already in memory may be split, so they fill the buffer to the end before
                // it is sent.
                while (n > 0) {
                    if (fill == buffer_.size()) deliver();
                    const std::size_t k = std::min(n, buffer_.size() - fill);
                    std::memcpy(buffer_.data() + fill, data, k);
                    fill += k;
                    data += k;
                    n -= k;
                }
            });
    } catch (...) {
        // What was read before the failing position still goes out (a
        // failing sink left nothing pending).
        deliver();
        throw;
    }
    deliver();
}

void QxlEntryReader::Check() {
    if (Size() == 0) return;
    file_.CheckLength();
    const std::uint64_t end = map_.source().size();
    // Spans are compared with the container's size instead of being read. Bytes already in memory
    // need no such test, so the second callback does nothing.
    file_.ForEachSpan(
        64, file_.Length(), SIZE_MAX,
        [&](std::uint64_t offset, std::size_t n) {
            if (offset + n > end) throw QlwaError(errors::kUnexpectedEnd);
        },
        [](const std::uint8_t*, std::size_t) {}, TQlwaCachedFile::SpanReads::InChainOrder);
}

std::size_t QxlEntryReader::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    const std::uint64_t size = Size();
    if (offset >= size || n == 0) return 0;
    file_.CheckLength();
    // With 100 bytes of data, offset 90 and n 50 give a count of 10, and the range in the chain is
    // 154 to 164.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
    std::size_t done = 0;
    file_.ForEachSpan(
        64 + offset, 64 + offset + count, SIZE_MAX,
        [&](std::uint64_t at, std::size_t k) {
            map_.ReadSpan(at, k, out + done);
            done += k;
        },
        [&](const std::uint8_t* data, std::size_t k) {
            std::memcpy(out + done, data, k);
            done += k;
        });
    return count;
}

}  // namespace ondrel
