#include "container/medium.h"

#include <array>

#include "container/error.h"
#include "container/medium_bidders.h"

// The readers, in the order they bid: each line names the function, defined
// in the reader's own file, that gives its bidder. A new reader adds one line.
#define ONDREL_MEDIUM_BIDDERS(X) X(QxlWinBidder) X(FloppyBidder) X(MdvBidder) X(ZipBidder)

namespace ondrel {

#define ONDREL_DECLARE_BIDDER(name) const MediumBidder& name();
ONDREL_MEDIUM_BIDDERS(ONDREL_DECLARE_BIDDER)
#undef ONDREL_DECLARE_BIDDER

namespace {

const MediumBidder* bidderFor(ByteSource& source) {
#define ONDREL_LIST_BIDDER(name) &name(),
    static const MediumBidder* const bidders[] = {ONDREL_MEDIUM_BIDDERS(ONDREL_LIST_BIDDER)};
#undef ONDREL_LIST_BIDDER
    std::array<std::uint8_t, kBidHead> head{};
    const std::size_t got = source.readAt(0, head.data(), head.size());
    for (const MediumBidder* bidder : bidders) {
        if (bidder->bid(source, head.data(), got)) return bidder;
    }
    return nullptr;
}

}  // namespace

const char* MediumKindName(MediumKind kind) {
    switch (kind) {
        case MediumKind::QxlWin: return "qxlwin";
        case MediumKind::Floppy: return "floppy";
        case MediumKind::Microdrive: return "microdrive";
        case MediumKind::Zip: return "zip";
    }
    return "qxlwin";
}

MediumSpace Medium::Space() {
    MediumSpace space;
    space.units = Source().size() / space.unitSize;
    return space;
}

std::unique_ptr<Medium> OpenMedium(std::unique_ptr<ByteSource> source) {
    const MediumBidder* bidder = source ? bidderFor(*source) : nullptr;
    if (bidder == nullptr) throw QlwaError(errors::kNotQxlWin);
    return bidder->open(std::move(source));
}

MediumCheck CheckMedium(ByteSource& source, const CheckCallbacks& callbacks) {
    const MediumBidder* bidder = bidderFor(source);
    if (bidder == nullptr) throw QlwaError(errors::kNotQxlWin);
    MediumCheck checked{bidder->kind, bidder->check(source, callbacks)};
    checked.report.medium = bidder->kind;  // a medium that does not open reports its kind too
    return checked;
}

}  // namespace ondrel
