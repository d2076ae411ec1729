// The web page's face of the core: one Session per page, bound with embind.
// It holds what the desktop explorer's widgets hold (the tree's node objects,
// the information window's caption, the viewer's file, the options dialog's
// option set) and hands the page plain values: tree nodes, menu items with
// their states and captions, report lines, views, the bytes of an export.
// Every decision is the core's; this layer only calls it and converts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "browser/captions.h"
#include "browser/charset_choice.h"
#include "browser/check_report.h"
#include "browser/error_context.h"
#include "browser/menu_rules.h"
#include "browser/messages.h"
#include "browser/node_columns.h"
#include "browser/node_commands.h"
#include "browser/node_object.h"
#include "browser/reports.h"
#include "container/bilingual_error.h"
#include "container/charset.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/folder_extract.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"
#include "web/blob_source.h"
#ifdef ONDREL_WEB_ZIP
#include "browser/zip_extract.h"
#endif

namespace ondrel::web {

using emscripten::val;

namespace {

// The options dialog refuses OK with this message while the Q-emuLator
// extension it needs is empty.

// Whether the module has the ZIP writer: libzip and zlib built for
// WebAssembly (scripts/build-web) were there when it was built.
#ifdef ONDREL_WEB_ZIP
constexpr bool kZipArchives = true;
#else
constexpr bool kZipArchives = false;
#endif

// Where exports are written before the page takes their bytes.
constexpr const char* kExportRoot = "/export";

val array() { return val::array(); }

template <typename T>
void push(val& list, const T& value) {
    list.call<void>("push", val(value));
}

val bytesValue(const std::string& bytes) {
    val out = val::global("Uint8Array").new_(bytes.size());
    out.call<void>(
        "set", val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()))));
    return out;
}

val linesValue(const std::vector<std::string>& lines) {
    val out = array();
    for (const std::string& line : lines) push(out, line);
    return out;
}

// The page's error box: the error's text, and under it what it concerns.
val errorValue(const std::string& what) {
    const std::optional<ErrorContext> context = TakeErrorContext();
    val out = val::object();
    out.set("error", ErrorBoxText(what));
    out.set("context", context ? ErrorContextText(*context) : std::string());
    return out;
}

// Runs a command as the explorer's top level does: an error ends it and
// becomes the page's error box.
val guarded(const std::function<val()>& command) {
    TakeErrorContext();
    try {
        return command();
    } catch (const std::exception& e) {
        return errorValue(ErrorTextIn(e, CurrentLanguage));
    }
}

const char* commandName(MenuCommand command) {
    switch (command) {
        case MenuCommand::None: return "";
        case MenuCommand::Open: return "open";
        case MenuCommand::CloseContainer: return "close";
        case MenuCommand::CheckContainer: return "check";
        case MenuCommand::Info: return "info";
        case MenuCommand::View: return "view";
        case MenuCommand::ExtractOptions: return "options";
        case MenuCommand::Extract: return "extract";
        case MenuCommand::ExtractFolder: return "extractFolder";
        case MenuCommand::ExtractZip: return "extractZip";
        case MenuCommand::Quit: return "quit";
    }
    return "";
}

const char* kindName(std::uint8_t kind) {
    switch (kind) {
        case TQlwaTreeViewNodeObject::kContainer: return "container";
        case TQlwaTreeViewNodeObject::kDirectory: return "directory";
        default: return "file";
    }
}

const char* iconName(NodeIcon icon) {
    switch (icon) {
        case NodeIcon::Container: return "container";
        case NodeIcon::Directory: return "directory";
        case NodeIcon::Text: return "text";
        case NodeIcon::Quill: return "quill";
        case NodeIcon::Executable: return "executable";
        case NodeIcon::Other: return "file";
    }
    return "file";
}

const char* viewName(ViewKind view) {
    switch (view) {
        case ViewKind::Text: return "text";
        case ViewKind::Quill: return "quill";
        case ViewKind::Hex: return "hex";
    }
    return "";
}

std::optional<ViewKind> viewOfName(const std::string& name) {
    if (name == "text") return ViewKind::Text;
    if (name == "quill") return ViewKind::Quill;
    if (name == "hex") return ViewKind::Hex;
    return std::nullopt;
}

// One tree node as the explorer's tree holds it: its object, the nodes listed
// below it and whether it still holds its placeholder.
struct Node {
    std::unique_ptr<TQlwaTreeViewNodeObject> object;
    int parent = 0;  // 0 for a container
    std::vector<int> children;
    bool listed = false;
    std::string name;  // a container's file name (UTF-8); an entry's QL name (bytes)
};

// The file the viewer shows, kept while it is open: read as its views need
// it, from its container (which stays open as long as the viewer shows it).
struct ViewedFile {
    int container = 0;
    QdosHeader header;
    std::unique_ptr<EntryData> entry;
    std::unique_ptr<ViewData> data;
};

// The bytes of a file the export wrote, copied piece by piece into one
// array for the page, so that they are held twice at the most.
val fileBytes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return val::global("Uint8Array").new_(0);
    const auto size = static_cast<std::size_t>(st.st_size);
    val out = val::global("Uint8Array").new_(size);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return out;
    std::vector<std::uint8_t> buffer(kStreamChunk);
    std::size_t at = 0;
    std::size_t got = 0;
    while (at < size && (got = std::fread(buffer.data(), 1, std::min(buffer.size(), size - at), in)) > 0) {
        out.call<void>("set", val(emscripten::typed_memory_view(got, buffer.data())), at);
        at += got;
    }
    std::fclose(in);
    return out;
}

void removeTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // The export folders hold plain files only.
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

class Session {
public:
    Session() {
        CurrentLanguage = kEnglish;
        CurrentCharset = Charset::Windows1252;
        infoCaption_ = InfoWindowStartCaption(CurrentLanguage);
        ::mkdir(kExportRoot, 0700);
    }

    // --- Languages and captions

    val setLanguage(int language) {
        return guarded([&] {
            CurrentLanguage = LanguageOfTag(language);
            return textsWithNodes();
        });
    }

    val setQlCharset(bool ql) {
        return guarded([&] {
            CurrentCharset = ql ? Charset::Ql : Charset::Windows1252;
            return textsWithNodes();
        });
    }

    // Everything the page writes in the language in force.
    val texts() const {
        val out = val::object();
        out.set("title", std::string(kApplicationTitle));
        out.set("language", static_cast<int>(CurrentLanguage));
        out.set("qlCharset", CurrentCharset == Charset::Ql);
        val main = val::object();
        for (const Caption& c : MainWindowCaptions(CurrentLanguage)) main.set(c.objectName, c.text);
        main.set("menuLang", std::string(kLanguageMenuCaption));
        main.set("mnuLangFrancais", std::string(kFrenchItemCaption));
        main.set("mnuLangEnglish", std::string(kEnglishItemCaption));
        out.set("main", main);
        out.set("frenchTag", kFrenchItemTag);
        out.set("englishTag", kEnglishItemTag);
        const ExtractCaptions& e = ExtractCaptionsFor(CurrentLanguage);
        val extract = val::object();
        extract.set("form", std::string(e.form));
        extract.set("chkSimple", std::string(e.chkSimple));
        extract.set("chkQLay", std::string(e.chkQLay));
        extract.set("chkQEmul", std::string(e.chkQEmul));
        extract.set("chkQLayAndQEmul", std::string(e.chkQLayAndQEmul));
        extract.set("labelQemulSpecificExt", std::string(e.labelQemulSpecificExt));
        extract.set("btnCancel", std::string(e.btnCancel));
        extract.set("btnOK", std::string(e.btnOK));
        out.set("extract", extract);
        // The extension box's key filter as a table the page applies to each
        // key, and its length.
        std::string refused;
        for (char32_t key = 0; key < 0x80; ++key) {
            if (IsRefusedExtensionKey(key)) refused.push_back(static_cast<char>(key));
        }
        out.set("refusedExtensionKeys", refused);
        out.set("extensionMaxLength", static_cast<int>(kMaxQEmulExtensionLength));
        out.set("bytes", CurrentMessage(Msg::Bytes));
        out.set("columns", linesValue(TreeColumnCaptions(CurrentLanguage)));
        out.set("emptyTree", EmptyTreeHint(CurrentLanguage));
        out.set("aboutProgram", CurrentMessage(Msg::AboutProgram));
        out.set("aboutAuthor", std::string(kAboutAuthorText));
        out.set("zip", kZipArchives);
        return out;
    }

    // --- The tree

    // Opens the Blob the worker registered under blobId as a container.
    val open(int blobId, double size, const std::string& name) {
        auto source = std::make_unique<BlobSource>(blobId, static_cast<std::uint64_t>(size));
        return guarded([&] {
            const ErrorContextScope scope({name, {}});
            auto object = std::make_unique<TQlwaTreeViewNodeObject>(std::move(source));
            const int id = nextId_++;
            Node& node = nodes_[id];
            node.object = std::move(object);
            node.name = name;
            return nodeValue(id);
        });
    }

    // The children of a node, listed on the first call only (the lazy
    // listing): the children built before a read error stay, and the error
    // comes with them.
    val expand(int id) {
        Node* node = find(id);
        if (node == nullptr) return errorValue(NullNodeDataText());
        val out = val::object();
        if (!node->listed && node->object->kind != TQlwaTreeViewNodeObject::kFile) {
            node->listed = true;
            TakeErrorContext();
            try {
                const ErrorContextScope scope(contextOf(id));
                ListNodeChildren(*node->object, [&](ListedChild listed) {
                    const int child = nextId_++;
                    Node& added = nodes_[child];
                    added.object = std::move(listed.object);
                    added.parent = id;
                    added.name = std::move(listed.caption);
                    nodes_[id].children.push_back(child);
                });
            } catch (const std::exception& e) {
                const val error = errorValue(ErrorTextIn(e, CurrentLanguage));
                out.set("error", error["error"]);
                out.set("context", error["context"]);
            }
            node = find(id);
        }
        val children = array();
        for (int child : node->children) children.call<void>("push", nodeValue(child));
        out.set("children", children);
        return out;
    }

    // Closes the container of a selected container node; any other node
    // leaves everything as it is.
    val close(int id) {
        Node* node = find(id);
        val out = val::object();
        out.set("closed", false);
        if (node == nullptr || node->object->kind != TQlwaTreeViewNodeObject::kContainer) return out;
        // The viewer reads from its container: it goes first.
        if (viewed_ && viewed_->container == id) {
            viewed_.reset();
            out.set("viewerClosed", true);
        }
        erase(id);
        out.set("closed", true);
        return out;
    }

    // The File menu's and the popup menu's items for the selected node (0 for
    // none): captions, separators, shortcuts, and whether each is on.
    val menus(int id) const {
        const Node* node = find(id);
        const int mask = SelectionMask(node == nullptr ? nullptr : node->object.get());
        std::map<std::string, std::string> captions;
        for (const Caption& c : MainWindowCaptions(CurrentLanguage)) captions[c.objectName] = c.text;
        const auto items = [&](std::span<const MenuItemSpec> rows) {
            val list = array();
            for (const MenuItemSpec& row : rows) {
                val item = val::object();
                item.set("name", std::string(row.objectName));
                item.set("caption", captions[row.objectName]);
                item.set("separator", row.separator);
                item.set("shortcut", row.shortcut == 0 ? std::string() : std::string(1, row.shortcut));
                item.set("command", std::string(commandName(row.command)));
                item.set("on", IsItemOn(row.tag, mask));
                list.call<void>("push", item);
            }
            return list;
        };
        val out = val::object();
        out.set("file", items(FileMenuItems()));
        out.set("popup", items(PopupMenuItems()));
        return out;
    }

    // --- Information and check

    val info(int id) {
        return guarded([&] {
            const ErrorContextScope scope(contextOf(id));
            Node* node = find(id);
            if (node == nullptr) return val::null();
            ReportLines report;
            report.caption = infoCaption_;
            const NodeListing listing = node->listed
                                            ? NodeListing::Listed(static_cast<std::int32_t>(node->children.size()))
                                            : NodeListing::Unlisted();
            try {
                if (node->object->kind == TQlwaTreeViewNodeObject::kContainer) {
                    ContainerReport(report, *node->object, listing, CurrentCharset);
                } else {
                    FileReport(report, *node->object, listing);
                }
            } catch (...) {
                infoCaption_ = report.caption;
                throw;
            }
            infoCaption_ = report.caption;
            return reportValue(report);
        });
    }

    val check(int id) {
        return guarded([&] {
            const ErrorContextScope scope(contextOf(id));
            Node* node = find(id);
            if (node == nullptr || node->object->kind != TQlwaTreeViewNodeObject::kContainer) return val::null();
            ReportLines report;
            const bool sound = ContainerCheckReport(report, *node->object, CurrentCharset);
            val out = reportValue(report);
            out.set("sound", sound);
            return out;
        });
    }

    // --- The viewer

    // Reads the file of a node and shows it in its first view.
    val view(int id) {
        return guarded([&] {
            const ErrorContextScope scope(contextOf(id));
            Node* node = find(id);
            if (node == nullptr) return val::null();
            const QdosHeader header = CheckedFileHeader(*node->object);
            ViewedFile viewed{containerOf(id), header,
                              std::make_unique<EntryData>(node->object->ContainerMedium(),
                                                          MediumEntry{header, node->object->entry.ref}),
                              nullptr};
            viewed.data = std::make_unique<ViewData>(*viewed.entry);
            const ViewKind first = viewed.data->FirstView();
            viewed_ = std::move(viewed);
            SetViewerLanguage(viewerLanguage_, CurrentLanguage);
            return viewContent(first, false);
        });
    }

    // One of the See as commands on the file in the viewer.
    val viewAs(const std::string& name) {
        return guarded([&] {
            const std::optional<ViewKind> view = viewOfName(name);
            if (!viewed_ || !view) return val::null();
            return viewContent(*view, true);
        });
    }

    // The view in the viewer drawn again, in the language and character set
    // in force (the page's viewer stays open while they change).
    val redrawView(const std::string& name) {
        return guarded([&] {
            const std::optional<ViewKind> view = viewOfName(name);
            if (!viewed_ || !view) return val::null();
            SetViewerLanguage(viewerLanguage_, CurrentLanguage);
            return viewContent(*view, false);
        });
    }

    // The captions of the viewer's menus as the viewer window sets them:
    // the top menus in its caption language, the items of the File and
    // Options menus when those menus open.
    val viewerCaptions() {
        return guarded([&] {
            SetViewerLanguage(viewerLanguage_, CurrentLanguage);
            for (ViewerMenu menu : {ViewerMenu::File, ViewerMenu::Options}) {
                if (const auto changed = OpenViewerMenu(viewerLanguage_, menu)) {
                    for (const ItemCaption& c : *changed) viewerCaptions_[std::string(c.objectName)] = c.caption;
                }
            }
            for (const ItemCaption& c : TopMenuCaptions(viewerLanguage_.captionLanguage)) {
                viewerCaptions_[std::string(c.objectName)] = c.caption;
            }
            val out = val::object();
            for (const ViewerMenuItem& item : ViewerMenuLayout()) {
                const auto it = viewerCaptions_.find(std::string(item.objectName));
                out.set(std::string(item.objectName),
                        it == viewerCaptions_.end() ? std::string(item.designCaption) : it->second);
            }
            return out;
        });
    }

    void closeViewer() { viewed_.reset(); }

    // --- Extraction

    // The file of a node written as the options say, as the files a save
    // dialog would have received: each one's name and bytes.
    val extract(int id) {
        return guarded([&] {
            const ErrorContextScope scope(contextOf(id));
            Node* node = find(id);
            if (node == nullptr) return val::null();
            const QdosHeader header = CheckedFileHeader(*node->object);
            EntryData data(node->object->ContainerMedium(), {header, node->object->entry.ref});
            return exportFiles(header, [&](const std::string& target) { ExportFile(options_, target, header, data); });
        });
    }

    // The viewer's Extract: the file it shows.
    val extractViewed() {
        return guarded([&] {
            if (!viewed_) throw QlwaError(CurrentMessage(Msg::InternalError));
            return exportFiles(viewed_->header, [&](const std::string& target) {
                ExportFile(options_, target, viewed_->header,
                           [&](const DataSink& sink) { viewed_->data->Stream(sink); });
            });
        });
    }

    // The Quill document in the viewer as the viewer's Save as HTML writes it.
    val quillPage() {
        return guarded([&] {
            if (!viewed_) throw QlwaError(CurrentMessage(Msg::InternalError));
            if (!viewed_->data->DecodesAsQuill()) throw QlwaError(NotQuillError(CurrentLanguage));
            const std::string qlName = EntryName(viewed_->header);
            // The page written as the document is decoded.
            std::string page;
            QuillHtmlWriter writer =
                QuillDocumentPageWriter([&](std::string_view piece) { page += piece; }, qlName, CurrentCharset);
            viewed_->data->QuillRuns([&](const QuillRun& run) { writer.Add(run); });
            writer.Finish();
            val out = val::object();
            val file = val::object();
            file.set("name", QuillPageFileName(qlName, CurrentCharset));
            file.set("bytes", bytesValue(page));
            val files = array();
            files.call<void>("push", file);
            out.set("files", files);
            return out;
        });
    }

#ifdef ONDREL_WEB_ZIP
    // Extract to ZIP...: a container, directory or file node written into
    // one archive by the explorer's ZipNode, handed to the page under the
    // name the explorer's save dialog proposes, with the summary the
    // explorer shows after it.
    val extractZip(int id) {
        return guarded([&] {
            const ErrorContextScope scope(contextOf(id));
            Node* node = find(id);
            if (node == nullptr) return val::null();
            const std::string name = ZipArchiveProposal(*node->object, captionOf(*node));
            const std::string folder = newExportFolder();
            const std::string target = folder + "archive.zip";
            FolderExtractResult result;
            val files = array();
            try {
                result = ZipNode(*node->object, target, {}, CurrentCharset);
                files.call<void>("push", takeFile(target, name));
            } catch (...) {
                removeTree(target);
                removeTree(folder);
                throw;
            }
            removeTree(folder);
            val out = val::object();
            out.set("files", files);
            out.set("summary", linesValue(FolderExtractSummary(result, name, CurrentLanguage, TreeOutput::Zip)));
            out.set("summaryCaption", FolderExtractTexts(CurrentLanguage, TreeOutput::Zip).summary);
            return out;
        });
    }
#endif

    // --- The extraction options dialog

    // Each showing of the dialog: the options activated in the language in
    // force (captions, the snapshot for Cancel) and shown.
    val showOptions() {
        return guarded([&] {
            options_.Activate(CurrentLanguage, [](const ExtractCaptions&) {});
            return optionsValue();
        });
    }

    val chooseOption(int tag) {
        return guarded([&] {
            options_.SetValue(tag);
            return optionsValue();
        });
    }

    // The extension box's text after an edit: refused when it holds a key
    // the box's filter refuses or passes the box's length.
    val setExtension(const std::string& text) {
        return guarded([&] {
            val out = optionsValue();
            if (!FirstRefusedExtensionKey(text) && ExtensionLength(text) <= kMaxQEmulExtensionLength) {
                options_.SetQEmulExtension(text);
                out = optionsValue();
            } else {
                out.set("refused", true);
            }
            return out;
        });
    }

    // OK: refused, with the dialog's message box text, while the extension
    // the options need is empty.
    val acceptOptions() {
        val out = optionsValue();
        out.set("accepted", !options_.ExtensionMissing());
        if (options_.ExtensionMissing()) out.set("refusal", CurrentMessage(Msg::ExtensionMissing));
        return out;
    }

    val cancelOptions() {
        options_.RestoreOptions();
        return optionsValue();
    }

private:
    Node* find(int id) {
        const auto it = nodes_.find(id);
        return it == nodes_.end() ? nullptr : &it->second;
    }
    const Node* find(int id) const {
        const auto it = nodes_.find(id);
        return it == nodes_.end() ? nullptr : &it->second;
    }

    // Removes a node and everything below it, the children first.
    void erase(int id) {
        Node* node = find(id);
        if (node == nullptr) return;
        const std::vector<int> children = node->children;
        for (int child : children) erase(child);
        nodes_.erase(id);
    }

    int containerOf(int id) const {
        const Node* node = find(id);
        while (node != nullptr && node->parent != 0) {
            id = node->parent;
            node = find(id);
        }
        return id;
    }

    // What an error of a command on a node concerns: its container and its
    // QL path, as the explorer's error box names them.
    ErrorContext contextOf(int id) const {
        ErrorContext context;
        std::vector<std::string> names;
        for (const Node* node = find(id); node != nullptr; node = find(node->parent)) {
            if (node->parent == 0) {
                context.container = node->name;
            } else {
                names.insert(names.begin(), ShownText(node->name));
            }
        }
        context.qlPath = JoinQlPath(names);
        return context;
    }

    // The texts of the language in force, with every node's captions and
    // columns in the language and character set in force.
    val textsWithNodes() const {
        val out = texts();
        val nodes = val::object();
        for (const auto& entry : nodes_) nodes.set(std::to_string(entry.first), nodeValue(entry.first));
        out.set("nodes", nodes);
        return out;
    }

    // A node's caption in the tree: a container's file name, an entry's QL
    // name in the character set in force.
    static std::string captionOf(const Node& node) { return node.parent == 0 ? node.name : ShownText(node.name); }

    val nodeValue(int id) const {
        const Node& node = nodes_.at(id);
        val out = val::object();
        out.set("id", id);
        out.set("kind", std::string(kindName(node.object->kind)));
        out.set("caption", captionOf(node));
        // The icon and the Type, Size and Date columns, as the tree shows them.
        std::optional<QdosHeader> entry;
        if (node.parent != 0) {
            try {
                entry = node.object->EntryHeader();
            } catch (const std::exception&) {
                // The entry was read when its directory was listed; a node
                // whose entry cannot be read again shows no columns.
            }
        }
        val columns = array();
        if (node.parent == 0) {
            out.set("icon", std::string(iconName(NodeIcon::Container)));
            for (const char* text : {ContainerTypeText(node.object->ContainerMedium().Kind()), "", "", ""}) {
                push(columns, std::string(text));
            }
        } else if (entry) {
            out.set("icon", std::string(iconName(EntryIcon(*entry))));
            const EntryColumnTexts texts = EntryColumns(*entry, CurrentLanguage);
            for (const std::string& text : {texts.type, texts.size, texts.sizeTip, texts.date}) push(columns, text);
        } else {
            out.set("icon", std::string(kindName(node.object->kind)));
        }
        out.set("columns", columns);
        // A directory the walks' rule refuses to list says why, and cannot
        // be expanded.
        out.set("refusal", node.object->listingRefusal);
        // What a double click or Enter does on it.
        switch (ActivationOf(node.object.get())) {
            case NodeActivation::ToggleExpansion: out.set("activation", std::string("toggle")); break;
            case NodeActivation::View: out.set("activation", std::string("view")); break;
            case NodeActivation::None: out.set("activation", std::string()); break;
            case NodeActivation::ShowRefusal:
                // The error box the explorer shows for it, with what it concerns.
                out.set("activation", std::string("refusal"));
                out.set("refusalBox", ErrorBoxText(node.object->listingRefusal));
                out.set("refusalContext", ErrorContextText(contextOf(id)));
                break;
        }
        // A file never has children; a directory that was listed empty
        // stops offering to expand.
        out.set("expandable", node.object->kind != TQlwaTreeViewNodeObject::kFile &&
                                  node.object->listingRefusal.empty() && !(node.listed && node.children.empty()));
        return out;
    }

    static val reportValue(const ReportLines& report) {
        val out = val::object();
        out.set("caption", report.caption);
        out.set("lines", linesValue(report.lines));
        return out;
    }

    val viewContent(ViewKind view, bool chosen) {
        ViewData& data = *viewed_->data;
        const std::string fileName = EntryName(viewed_->header);
        const bool isQuill = data.IsQuill();
        val out = val::object();
        switch (view) {
            case ViewKind::Quill: {
                // As the explorer's viewer: the document's beginning, up to
                // the view's limit, and the notice when it stops there.
                val list = array();
                bool cut = false;
                const bool decoded = data.QuillRuns(
                    [&](const QuillRun& run) {
                        val r = val::object();
                        r.set("text", decodeText(run.text, CurrentCharset));
                        r.set("bold", run.style.bold);
                        r.set("italic", run.style.italic);
                        r.set("underline", run.style.underline);
                        r.set("strikeout", run.style.strikeOut);
                        r.set("endsParagraph", run.endsParagraph);
                        list.call<void>("push", r);
                    },
                    kWindowViewLimit, &cut);
                if (!decoded) throw QlwaError(NotQuillError(CurrentLanguage));
                out.set("runs", list);
                if (cut) out.set("tail", ViewCutNotice(CurrentLanguage));
                break;
            }
            case ViewKind::Text: {
                const TextViewContent text = data.Text(kWindowViewLimit);
                out.set("text", decodeText(text.text, CurrentCharset));
                if (text.cut) out.set("tail", ViewCutNotice(CurrentLanguage));
                // Chosen from the menu, text with a zero byte is shown up to
                // it, then the warning.
                if (chosen && text.zeroFound) out.set("warning", CurrentMessage(Msg::ZerosWarning));
                break;
            }
            case ViewKind::Hex: {
                const HexViewContent hex = HexView(data, CurrentLanguage, CurrentCharset);
                val lines = array();
                for (const std::string& line : hex.lines) push(lines, line.substr(0, line.size() - 2));
                out.set("lines", lines);
                out.set("tail", hex.tail);
                break;
            }
        }
        out.set("view", std::string(viewName(view)));
        out.set("caption", ViewCaption(fileName, view, CurrentLanguage, CurrentCharset));
        out.set("isQuill", isQuill);
        const InfoMenu info = InfoMenuLines(viewed_->header, isQuill, viewerLanguage_.captionLanguage);
        val infoLines = array();
        for (const InfoLine& line : {info.type, info.subType, info.length, info.dataSize}) {
            if (line.visible) push(infoLines, line.caption);
        }
        out.set("info", infoLines);
        return out;
    }

    // Runs one export (write, given the target path) into a folder of its
    // own and takes the files it wrote.
    val exportFiles(const QdosHeader& header, const std::function<void(const std::string&)>& write) {
        const std::string folder = newExportFolder();
        const std::string target = folder + FolderNamer(options_, CurrentCharset).Take(header);
        const ExportPlan plan = PlanExport(options_, target, header);
        std::vector<std::string> written;
        if (plan.bareFile) written.push_back(target);
        if (plan.qemulFile && (!plan.bareFile || plan.qemulName != target)) written.push_back(plan.qemulName);
        if (plan.qlayRecord) written.push_back(plan.qlayDirectory);
        const auto cleanUp = [&] {
            for (const std::string& path : written) removeTree(path);
            removeTree(folder);
        };
        val files = array();
        try {
            write(target);
            for (const std::string& path : written)
                files.call<void>("push", takeFile(path, path.substr(folder.size())));
        } catch (...) {
            cleanUp();
            throw;
        }
        cleanUp();
        val out = val::object();
        out.set("files", files);
        return out;
    }

    // A folder of its own for one export.
    std::string newExportFolder() {
        const std::string folder = std::string(kExportRoot) + "/" + std::to_string(nextExport_++) + "/";
        ::mkdir(folder.c_str(), 0700);
        return folder;
    }

    // A file an export wrote, as the page downloads it under name: its
    // bytes are the page's now, and the file is gone.
    static val takeFile(const std::string& path, const std::string& name) {
        val file = val::object();
        file.set("name", name);
        file.set("bytes", fileBytes(path));
        removeTree(path);
        return file;
    }

    val optionsValue() const {
        const OptionsDisplay display = options_.Display();
        val out = val::object();
        out.set("tag", display.tag);
        out.set("qemulPanelVisible", display.qemulPanelVisible);
        out.set("extension", options_.QEmulExtension());
        return out;
    }

    std::map<int, Node> nodes_;
    int nextId_ = 1;
    std::string infoCaption_;
    std::optional<ViewedFile> viewed_;
    ViewerLanguage viewerLanguage_;
    std::map<std::string, std::string> viewerCaptions_;
    ExtractOptions options_;
    int nextExport_ = 1;
};

}  // namespace ondrel::web

EMSCRIPTEN_BINDINGS(ondrel) {
    using ondrel::web::Session;
    emscripten::class_<Session>("Session")
        .constructor<>()
        .function("setLanguage", &Session::setLanguage)
        .function("setQlCharset", &Session::setQlCharset)
        .function("texts", &Session::texts)
        .function("open", &Session::open)
        .function("expand", &Session::expand)
        .function("close", &Session::close)
        .function("menus", &Session::menus)
        .function("info", &Session::info)
        .function("check", &Session::check)
        .function("view", &Session::view)
        .function("viewAs", &Session::viewAs)
        .function("redrawView", &Session::redrawView)
        .function("viewerCaptions", &Session::viewerCaptions)
        .function("closeViewer", &Session::closeViewer)
        .function("extract", &Session::extract)
        .function("extractViewed", &Session::extractViewed)
        .function("quillPage", &Session::quillPage)
#ifdef ONDREL_WEB_ZIP
        .function("extractZip", &Session::extractZip)
#endif
        .function("showOptions", &Session::showOptions)
        .function("chooseOption", &Session::chooseOption)
        .function("setExtension", &Session::setExtension)
        .function("acceptOptions", &Session::acceptOptions)
        .function("cancelOptions", &Session::cancelOptions);
}
