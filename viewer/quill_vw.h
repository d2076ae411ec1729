// The viewer window: one QL file shown as plain text, as a Quill document
// with its character styles, or as a hex dump of its beginning, with an Info
// menu on the file and commands to switch views, change the font, switch
// word wrap and extract the file. What it shows is computed by the core
// (viewer/view_content.h, viewer/quill.h); the window draws it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QDialog>

#include "viewer/view_content.h"
#include "viewer/view_data.h"

class QAction;
class QMenu;
class QMenuBar;
class QTextEdit;

namespace ondrel {

class EntryData;
class QdosHeader;
class TformExtract;

class TFormQuillView : public QDialog {
    Q_OBJECT
public:
    explicit TFormQuillView(QWidget* parent = nullptr);
    ~TFormQuillView() override;

    // Takes a file for viewing: its directory entry and its data (the bytes
    // ReadAll gives; a closing zero byte may follow them). Neither is owned;
    // both must stay alive while the file is viewed. Data shorter than the
    // entry's length is refused.
    void ShowFile(const QdosHeader& header, std::span<const std::uint8_t> data);
    // The same over the file's data in its container, read as each view
    // needs it: only the Quill and text views read more than the first
    // 8192 bytes.
    void ShowFile(const QdosHeader& header, EntryData& data);
    // Lets go of the file shown: the views and Extract have nothing to show.
    void ReleaseFile();
    // The views; each returns whether it could show the data. The Quill view
    // fails on data that does not decode; the text view fails on a zero byte
    // (strict: nothing drawn; not strict: the text up to it is drawn).
    bool ShowAsQuill();
    bool ShowAsText(bool strict);
    void ShowAsHex();
    // The view ViewData::FirstView chooses: Quill, else strict text, else hex.
    void ShowFirstView();
    // The file's data is a Quill document (it may still not decode).
    bool IsQuill() const;
    // ApplyLanguage when language differs from the one applied last.
    void SetLanguage(std::uint8_t language);
    // The top menus' captions in language.
    void ApplyLanguage(std::uint8_t language);
    void FillInfoMenu();
    void ResetView();

    // The options dialog the save command extracts with; not owned.
    void SetExtractOptions(TformExtract* options) { ExtractOptions_ = options; }
    TformExtract* ExtractOptions() const { return ExtractOptions_; }

    bool HasFile() const { return data_ != nullptr; }

    // Each showing applies the captions of the language in force.
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's commands, as its menus run them.
    void menuFileClick();
    void menuOptionsClick();
    void mnuSeeAsClick();
    void mnuViewAsTextClick();
    void mnuViewAsQuillClick();
    void mnuViewAsHexClick();
    void mnuWordWrapClick();
    void mnuFontClick();
    void mnuSaveClick();
    // Save as HTML: the document's page, as ondrel-cli quill --to html writes it.
    void mnuSaveHtmlClick();
    void mnuExtractOptionsClick();
    void mnuCloseClick();

    // The menu's opening: its items take the captions of the language in
    // force unless its Tag says they already have; the captions set, if any.
    std::optional<std::vector<ItemCaption>> openMenu(ViewerMenu which);
    void buildMenus();
    void applyCaptions(const std::vector<ItemCaption>& captions);
    void setCaption(ViewKind view);
    void takeFile(const QdosHeader& header, std::unique_ptr<ViewData> data);

    QMenuBar* MainMenu1;
    QTextEdit* RichEdit1;
    std::map<std::string, QAction*, std::less<>> items_;  // by object name; a menu by its menu action
    QMenu* menuFile = nullptr;
    QMenu* menuOptions = nullptr;

    std::string FileName_;  // QL bytes
    std::unique_ptr<ViewData> data_;
    const QdosHeader* FileHeader_ = nullptr;
    TformExtract* ExtractOptions_ = nullptr;
    ViewerLanguage language_;
};

// The main window's View: gives the viewer the options dialog and the file,
// draws the first view (Quill, else strict text, else hex), applies the
// language in force and shows the viewer modally. The data stay the
// caller's and may be freed when this returns.
void ViewFile(TFormQuillView& viewer, TformExtract& options, const QdosHeader& header,
              std::span<const std::uint8_t> data);
void ViewFile(TFormQuillView& viewer, TformExtract& options, const QdosHeader& header, EntryData& data);

}  // namespace ondrel
