#include "viewer/view_data.h"

#include <algorithm>

#include "viewer/quill.h"

namespace ondrel {

ViewData::ViewData(EntryData& data) : entry_(&data), size_(data.Size()) {}

ViewData::ViewData(std::span<const std::uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}

void ViewData::readMore(std::size_t atLeast) {
    const std::size_t have = kept_.size();
    const std::size_t step = std::max({atLeast, kHexViewLimit, std::min(have, kStreamChunk)});
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, size_ - have));
    kept_.resize(have + n);
    try {
        entry_->Read(have, kept_.data() + have, n);
    } catch (...) {
        kept_.resize(have);
        throw;
    }
}

std::span<const std::uint8_t> ViewData::Head(std::size_t n) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_));
    if (entry_ == nullptr) return memory_.first(want);
    if (kept_.size() < want) readMore(want - kept_.size());
    return std::span<const std::uint8_t>(kept_).first(want);
}

std::span<const std::uint8_t> ViewData::All() {
    if (entry_ == nullptr) return memory_;
    // The first piece checks that the container holds the file before the
    // rest is given room.
    if (kept_.empty() && size_ > 0) readMore(0);
    if (kept_.size() < size_) readMore(static_cast<std::size_t>(size_ - kept_.size()));
    return kept_;
}

TextViewContent ViewData::Text() {
    if (entry_ == nullptr) {
        const auto zero = std::find(memory_.begin(), memory_.end(), 0);
        return {std::string(memory_.begin(), zero), zero != memory_.end()};
    }
    while (true) {
        const auto zero = std::find(kept_.begin() + static_cast<std::ptrdiff_t>(scanned_), kept_.end(), 0);
        if (zero != kept_.end()) return {std::string(kept_.begin(), zero), true};
        scanned_ = kept_.size();
        if (kept_.size() == size_) return {std::string(kept_.begin(), kept_.end()), false};
        readMore(0);
    }
}

bool ViewData::IsQuill() { return IsQuillDocument(Head(kQuillTestBytes), size_); }

bool ViewData::DecodesAsQuill() { return DecodesAsQuillDocument(Head(kQuillTestBytes), size_); }

ViewKind ViewData::FirstView() {
    if (DecodesAsQuill()) return ViewKind::Quill;
    return Text().zeroFound ? ViewKind::Hex : ViewKind::Text;
}

void ViewData::Stream(const DataSink& sink) {
    if (entry_ == nullptr) return StreamBytes(memory_.data(), memory_.size(), sink);
    if (kept_.size() == size_) return StreamBytes(kept_.data(), kept_.size(), sink);
    entry_->Check();
    entry_->Stream(sink);
}

HexViewContent HexView(ViewData& data, std::uint8_t language, Charset charset) {
    return HexViewOfHead(data.Head(kHexViewLimit), data.Size(), language, charset);
}

}  // namespace ondrel
