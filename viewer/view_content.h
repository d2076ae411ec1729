// What the viewer window shows, computed without the window: the text and
// hex views' content, the caption, the Info menu's lines, the first view to
// draw, and the menus' captions with their language and tag rules. The window
// only draws these. Texts are UTF-8 except where a comment says bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser/messages.h"
#include "container/charset.h"
#include "container/directory.h"

namespace ondrel {

enum class ViewKind { Text, Quill, Hex };

// The catalogue message that names a view: 11 text, 12 Quill, 10 hex.
Msg ViewMessage(ViewKind view);

// The window caption: the file name (QL bytes, decoded here in charset),
// three blanks, "[", the view's message and "]".
std::string ViewCaption(std::string_view fileName, ViewKind view, std::uint8_t language,
                        Charset charset = Charset::Windows1252);

// The first view: Quill when the data decodes as a Quill document, else text
// when it holds no zero byte, else hex.
ViewKind FirstView(std::span<const std::uint8_t> data);

// --- Text view

// The text view shows the data bytes before the first zero byte as they
// are, but for a lone CR (one not followed by LF): it is shown as the line
// break it stands for (in old Macintosh text and in some transfers), as the
// explorer's text control breaks the line there too. Kept raw, it would
// send a terminal back to the start of the line, where the next bytes
// would hide what came before them. CR LF stays as it is.
struct TextViewContent {
    std::string text;        // the shown bytes (Windows-1252 or QL codes)
    bool zeroFound = false;  // the data holds a zero byte: the view is incomplete
    bool cut = false;        // the text went on past the view's limit
};

TextViewContent TextView(std::span<const std::uint8_t> data);

// The text view's line breaks, applied to text given in pieces: Add appends
// a piece's shown bytes to out (a CR at the piece's end waits for the next
// piece), Finish what a CR at the very end stands for.
class TextLineBreaks {
public:
    void Add(std::string_view piece, std::string& out);
    void Finish(std::string& out);

private:
    bool carriageReturn_ = false;
};

// The line after a view of the explorer's window that its limit cut (UTF-8):
// what it shows and how to get the whole file.
std::string ViewCutNotice(std::uint8_t language);

// --- Hex view

inline constexpr std::size_t kHexViewLimit = 8192;
inline constexpr std::size_t kHexBytesPerLine = 16;

// One line of 1 to 16 bytes: a 40-column hex field (upper-case pairs of bytes,
// each pair's digits followed by a blank, missing bytes as blanks), a tab,
// a 16-column character field (codes 32 to 126 as themselves, other codes as
// '.', missing bytes as blanks), CR LF. ASCII only in Windows-1252; with the
// QL set, codes 0x7F to 0xBF show their QL characters (UTF-8) and 32 to 126
// stay as they are.
std::string HexLine(std::span<const std::uint8_t> bytes, Charset charset = Charset::Windows1252);

struct HexViewContent {
    std::vector<std::string> lines;  // at most 512, each ending in CR LF
    std::string tail;                // message 9 when the data passes 8192 bytes, else empty
    // The whole view: the lines, then the tail with no line end after it.
    std::string text() const;
};

HexViewContent HexView(std::span<const std::uint8_t> data, std::uint8_t language,
                       Charset charset = Charset::Windows1252);
// The same view from the data's first bytes (at least 8192 of them when the
// data holds that many) and the data's size.
HexViewContent HexViewOfHead(std::span<const std::uint8_t> head, std::uint64_t size, std::uint8_t language,
                             Charset charset);

// --- Info menu

struct InfoLine {
    std::string caption;  // a tab splits it into a left and a right-aligned part
    bool visible = true;
};

struct InfoMenu {
    InfoLine type;      // mnuInfoType: "Type:\t#1 (executable)"
    InfoLine subType;   // mnuInfoSubType: "\tQuill", shown only for a Quill document
    InfoLine length;    // mnuInfoLength: the data length, header length - 64
    InfoLine dataSize;  // mnuInfoDataSize: the data space, "(?)" unless executable; hidden for types 0 and 255
};

// The four Info lines for a file's header. Numbers print as signed 32-bit
// values, the type as 0 to 255.
InfoMenu InfoMenuLines(const QdosHeader& header, bool isQuill, std::uint8_t language);

// --- Errors and notices of the window

// Message 19 followed by ": not a quill file": the Quill view chosen on data
// that does not decode.
std::string NotQuillError(std::uint8_t language);

// Message 19 followed by ": unknown language": captions asked for a language
// other than French and English.
std::string UnknownLanguageError(std::uint8_t language);

// Shown when the text control's default character style is not plain.
inline constexpr const char* kAbnormalDefaultStyle = "Message for Zomek: \r\nyou got abnormal default style here !";

// --- Menus

// One item of the window's menu bar as built at design time. The window uses
// these object names; parent is "MainMenu1" for the three top menus.
struct ViewerMenuItem {
    std::string_view objectName;
    std::string_view parent;
    std::string_view designCaption;
};

inline constexpr const char* kViewerObjectName = "TFormQuillView";
inline constexpr const char* kViewerDesignCaption = "FormQuillView";
inline constexpr const char* kViewerMenuBar = "MainMenu1";

// Every menu item in menu order, submenus after their parent.
std::span<const ViewerMenuItem> ViewerMenuLayout();

struct ItemCaption {
    std::string_view objectName;
    std::string_view caption;
    friend bool operator==(const ItemCaption&, const ItemCaption&) = default;
};

// The menus whose items take their captions when they open.
enum class ViewerMenu { File, Options };

// The captions of menuFile, menuInfo and menuOptions; of the File menu's or
// the Options menu's items. A language other than 0 and 1 raises
// UnknownLanguageError.
std::vector<ItemCaption> TopMenuCaptions(std::uint8_t language);
std::vector<ItemCaption> MenuItemCaptions(ViewerMenu menu, std::uint8_t language);

// The language state of the viewer: the language of the top-menu captions
// last applied, and for each menu the language its items last took (the
// menus' Tags). All start at French, the language of the design-time
// captions, and carry over from one viewing to the next.
struct ViewerLanguage {
    std::uint8_t captionLanguage = 0;
    std::int32_t fileMenuTag = 0;
    std::int32_t optionsMenuTag = 0;
};

// Sets captionLanguage, then gives the top-menu captions. For an unknown
// language the state has already changed when the error is raised.
std::vector<ItemCaption> ApplyViewerLanguage(ViewerLanguage& state, std::uint8_t language);

// ApplyViewerLanguage only when language differs from captionLanguage;
// nothing to apply otherwise.
std::optional<std::vector<ItemCaption>> SetViewerLanguage(ViewerLanguage& state, std::uint8_t language);

// The menu's opening: when its tag equals captionLanguage nothing changes;
// otherwise the tag takes captionLanguage and the items take that language's
// captions (for an unknown language the error comes after the tag changed).
// The File menu's window also enables Extract and Extraction options in this
// refresh branch, exactly when it has data and extraction options.
std::optional<std::vector<ItemCaption>> OpenViewerMenu(ViewerLanguage& state, ViewerMenu menu);

}  // namespace ondrel
