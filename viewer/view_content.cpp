/*
 * Turns a file's bytes, its directory header and a language number into strings and caption lists
 * for the window to draw. The choice of the first view and the text view are left to ViewData,
 * while the hex view is formatted here, one HexLine per 16 bytes. Menu captions come from constant
 * tables filtered by language. The menu functions keep their state in the caller's ViewerLanguage
 * and update it before they fetch captions, so an unknown language throws QlwaError with the new
 * value already stored.
 */
#include "viewer/view_content.h"

#include <algorithm>
#include <array>

#include "browser/messages.h"
#include "container/bilingual.h"
#include "container/charset.h"
#include "container/error.h"
#include "viewer/quill.h"
#include "viewer/view_data.h"

namespace ondrel {

namespace {

constexpr std::uint8_t kExecutableType = 1;
constexpr std::uint8_t kDirectoryType = 255;

// A parent stands before its children, so one pass can build the tree. The menu tags start at
// French, so these captions stay until a menu has been opened in another language; only then can
// the French texts of kFileMenu and kOptionsMenu, which differ for some items, replace them.
constexpr std::array<ViewerMenuItem, 17> kLayout = {{
    {"menuFile", kViewerMenuBar, "&Fichier"},
    {"mnuSave", "menuFile", "E&xtraire"},
    {"mnuSaveHtml", "menuFile", "Enregistrer en HTML..."},
    {"mnuExtractOptions", "menuFile", "&Options d'extraction"},
    {"mnuClose", "menuFile", "&Fermer"},
    {"menuInfo", kViewerMenuBar, "&Info"},
    {"mnuInfoType", "menuInfo", "[type:data,prog,etc.]"},
    {"mnuInfoSubType", "menuInfo", "[subtype: quill,etc.]"},
    {"mnuInfoLength", "menuInfo", "[length]"},
    {"mnuInfoDataSize", "menuInfo", "[data size]"},
    {"menuOptions", kViewerMenuBar, "&Options"},
    {"mnuFont", "menuOptions", "Changer de &Police"},
    {"mnuWordWrap", "menuOptions", "&Word wrap"},
    {"mnuSeeAs", "menuOptions", "&Voir comme ..."},
    {"mnuViewAsText", "mnuSeeAs", "texte"},
    {"mnuViewAsQuill", "mnuSeeAs", "document Quill"},
    {"mnuViewAsHex", "mnuSeeAs", "hexa (seulement le début)"},
}};

// The Info menu has a caption here but no item table of its own: its lines depend on the file, and
// InfoMenuLines composes them.
constexpr std::array<NamedText, 3> kTopMenus = {{
    {"menuFile", {"&Fichier", "&File"}},
    {"menuInfo", {"&Info", "&Info"}},
    {"menuOptions", {"&Options", "&Options"}},
}};

constexpr std::array<NamedText, 4> kFileMenu = {{
    {"mnuSave", {"&Extraire", "&Extract"}},
    {"mnuSaveHtml", {"Enregistrer en HTML...", "Save as HTML..."}},
    {"mnuExtractOptions", {"&Options d'extraction", "Extraction &Options"}},
    {"mnuClose", {"&Fermer", "&Close"}},
}};

// Includes the items of the mnuSeeAs submenu, which has no tag of its own and is refreshed
// together with the Options menu.
constexpr std::array<NamedText, 6> kOptionsMenu = {{
    {"mnuFont", {"Changer de &Police", "Change &Font"}},
    {"mnuWordWrap", {"Passage à la &ligne", "&Word Wrap"}},
    {"mnuSeeAs", {"&Voir comme...", "&See as..."}},
    {"mnuViewAsText", {"&texte", "&text"}},
    {"mnuViewAsQuill", {"document &Quill", "&Quill document"}},
    {"mnuViewAsHex", {"&hexa (seulement le début)", "&hexa (only beginning)"}},
}};

// The language is checked before any lookup, so a failure yields no partial list. The captions are
// views of the constant tables' text, not copies.
std::vector<ItemCaption> captionsIn(std::span<const NamedText> table, std::uint8_t language) {
    if (language != kFrench && language != kEnglish) throw QlwaError(UnknownLanguageError(language));
    std::vector<ItemCaption> out;
    out.reserve(table.size());
    for (const NamedText& c : table) out.push_back({c.name, c.text.in(language)});
    return out;
}

// Returns a reference so that OpenViewerMenu can both compare the tag and overwrite it.
std::int32_t& menuTag(ViewerLanguage& state, ViewerMenu menu) {
    return menu == ViewerMenu::File ? state.fileMenuTag : state.optionsMenuTag;
}

}  // namespace

Msg ViewMessage(ViewKind view) {
    switch (view) {
        case ViewKind::Text: return Msg::BareText;
        case ViewKind::Quill: return Msg::QuillText;
        case ViewKind::Hex: return Msg::HexView;
    }
    // Reached only by a value outside the enumeration.
    return Msg::HexView;
}

std::string ViewCaption(std::string_view fileName, ViewKind view, std::uint8_t language, Charset charset) {
    return decodeText(fileName, charset) + "   [" + MessageText(language, ViewMessage(view)) + "]";
}

ViewKind FirstView(std::span<const std::uint8_t> data) { return ViewData(data).FirstView(); }

TextViewContent TextView(std::span<const std::uint8_t> data) { return ViewData(data).Text(); }

// A CR is held back until the next byte tells what it is, even when that byte comes in a later
// call. For example, "a\r\rb" gives "a\n\nb", while "\r\n" comes out unchanged.
void TextLineBreaks::Add(std::string_view piece, std::string& out) {
    for (const char c : piece) {
        if (carriageReturn_) {
            // Before an LF the held CR goes out as itself, and the LF follows below; before any
            // other byte it becomes a line break.
            out.push_back(c == '\n' ? '\r' : '\n');
            carriageReturn_ = false;
        }
        if (c == '\r') {
            carriageReturn_ = true;
        } else {
            out.push_back(c);
        }
    }
}

// Call it once, after the last piece: between the halves of a split CR LF it would produce two
// line breaks. Clearing the flag leaves the object ready for another text.
void TextLineBreaks::Finish(std::string& out) {
    if (carriageReturn_) out.push_back('\n');
    carriageReturn_ = false;
}

std::string ViewCutNotice(std::uint8_t language) {
    static constexpr Bilingual kNotice{
        "[La vue s'arrête ici : elle montre au plus les 4 premiers Mo du fichier et 100 000 lignes. Pour le "
        "fichier entier, extrayez-le, ou convertissez un document Quill avec ondrel-cli quill.]",
        "[The view stops here: it shows at most the first 4 MB of the file and 100,000 lines. For the whole "
        "file, extract it, or convert a Quill document with ondrel-cli quill.]"};
    return std::string(kNotice.in(language));
}

std::string HexLine(std::span<const std::uint8_t> bytes, Charset charset) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Eight pairs of bytes, each with four digits and a blank, make 40 columns.
    constexpr std::size_t kHexField = 40;
    std::string line(kHexField, ' ');
    std::string characters;
    const std::size_t n = std::min(bytes.size(), kHexBytesPerLine);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        // Bytes 0, 1, 2 and 3 start at columns 0, 2, 5 and 7; byte 15 starts at 37, so its second
        // digit still fits in the field.
        const std::size_t at = i * 2 + i / 2;  // each pair of bytes takes four digits and a blank
        line[at] = kDigits[b >> 4];
        line[at + 1] = kDigits[b & 0x0F];
        if (b >= 32 && b <= 126) {
            characters.push_back(static_cast<char>(b));
        } else if (charset == Charset::Ql && b >= 0x7F && b < 0xC0) {
            appendUtf8(characters, qlCodePoint(b));
        } else {
            characters.push_back('.');
        }
    }
    // Padding counts bytes shown, not the string's length, because a QL character may take several
    // UTF-8 bytes but fills one column.
    characters.append(kHexBytesPerLine - n, ' ');
    line += '\t';
    line += characters;
    line += "\r\n";
    return line;
}

std::string HexViewContent::text() const {
    std::string all;
    // The 43 is the hex field's 40 columns, the tab and CR LF. It is only an estimate where QL
    // characters take more than one byte.
    all.reserve(lines.size() * (kHexBytesPerLine + 43) + tail.size());
    for (const std::string& line : lines) all += line;
    all += tail;
    return all;
}

HexViewContent HexView(std::span<const std::uint8_t> data, std::uint8_t language, Charset charset) {
    return HexViewOfHead(data, data.size(), language, charset);
}

HexViewContent HexViewOfHead(std::span<const std::uint8_t> head, std::uint64_t size, std::uint8_t language,
                             Charset charset) {
    HexViewContent view;
    // Taking size into account drops head bytes beyond the data's stated end; a head shorter than
    // size simply gives fewer lines.
    const auto shown =
        head.first(static_cast<std::size_t>(std::min<std::uint64_t>({head.size(), size, kHexViewLimit})));
    for (std::size_t at = 0; at < shown.size(); at += kHexBytesPerLine)
        view.lines.push_back(HexLine(shown.subspan(at, std::min(kHexBytesPerLine, shown.size() - at)), charset));
    // Judged by the full size, since head may stop at the limit: 8192 bytes give 512 lines and no
    // tail, 8193 give the same lines and the tail.
    if (size > kHexViewLimit) view.tail = MessageText(language, Msg::Truncated);
    return view;
}

InfoMenu InfoMenuLines(const QdosHeader& header, bool isQuill, std::uint8_t language) {
    const std::uint8_t type = header.type();
    // A header length of 100 gives 36; one below 64 wraps in the unsigned subtraction and prints
    // as negative, so 0 gives -64.
    const auto dataLength = static_cast<std::int32_t>(header.length() - 64u);
    const auto dataSpace = static_cast<std::int32_t>(header.dataSpace());
    InfoMenu menu;
    menu.type.caption = MessageText(language, Msg::Type) + ":\t#" + std::to_string(type) + " (" +
                        MessageText(language, FileTypeMessage(type)) + ")";
    menu.subType = {"\tQuill", isQuill};
    menu.length.caption = MessageText(language, Msg::Length) + ":\t" + std::to_string(dataLength);
    menu.dataSize.caption = MessageText(language, Msg::DataZoneLength) + (type == kExecutableType ? "" : "(?)") +
                            ":\t" + std::to_string(dataSpace);
    // The caption is composed in either case; only its visibility depends on the type.
    menu.dataSize.visible = type != 0 && type != kDirectoryType;
    return menu;
}

std::string NotQuillError(std::uint8_t language) {
    return MessageWith(language, Msg::InternalError, "not a quill file");
}

std::string UnknownLanguageError(std::uint8_t language) {
    return MessageWith(language, Msg::InternalError, "unknown language");
}

std::span<const ViewerMenuItem> ViewerMenuLayout() { return kLayout; }

std::vector<ItemCaption> TopMenuCaptions(std::uint8_t language) { return captionsIn(kTopMenus, language); }

std::vector<ItemCaption> MenuItemCaptions(ViewerMenu menu, std::uint8_t language) {
    return menu == ViewerMenu::File ? captionsIn(kFileMenu, language) : captionsIn(kOptionsMenu, language);
}

// Storing the language first means that, after a throw, SetViewerLanguage with that same unknown
// language finds no difference and returns nothing.
std::vector<ItemCaption> ApplyViewerLanguage(ViewerLanguage& state, std::uint8_t language) {
    state.captionLanguage = language;
    return TopMenuCaptions(language);
}

std::optional<std::vector<ItemCaption>> SetViewerLanguage(ViewerLanguage& state, std::uint8_t language) {
    if (language == state.captionLanguage) return std::nullopt;
    return ApplyViewerLanguage(state, language);
}

// Each menu catches up at its own opening. After a change from 0 to 1, opening File sets its tag
// to 1 and returns captions, a second opening returns nothing, and Options keeps tag 0 until it is
// opened itself.
std::optional<std::vector<ItemCaption>> OpenViewerMenu(ViewerLanguage& state, ViewerMenu menu) {
    std::int32_t& tag = menuTag(state, menu);
    if (tag == state.captionLanguage) return std::nullopt;
    tag = state.captionLanguage;
    return MenuItemCaptions(menu, state.captionLanguage);
}

}  // namespace ondrel
