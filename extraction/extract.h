// The extraction options dialog. It owns the program's one ExtractOptions,
// draws it (radio buttons, the Q-emuLator panel, the height that follows the
// visible panels) and lets the user change it. The main window and the
// viewer show it modally and extract through its ExportFile; it never writes
// a file itself otherwise.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

#include "extraction/export_file.h"
#include "extraction/options.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace ondrel {

class QdosHeader;

class TformExtract : public QDialog {
    Q_OBJECT
public:
    explicit TformExtract(QWidget* parent = nullptr);
    ~TformExtract() override;

    // The option set in force.
    ExtractOptions& Options() { return options_; }
    const ExtractOptions& Options() const { return options_; }
    bool ExportSimple() const { return options_.ExportSimple; }
    bool ExportQLay() const { return options_.ExportQLay; }
    bool ExportQEmul() const { return options_.ExportQEmul; }
    // The extension box's text, as typed (UTF-8).
    const std::string& QEmulExtension() const { return options_.QEmulExtension(); }
    void CheckOptions() { options_.CheckOptions(); }

    // Writes one file with the options in force (the engine's ExportFile):
    // its data in memory, streamed from its container, or from a feed.
    void ExportFile(const std::string& targetPath, const QdosHeader& header, const std::uint8_t* data);
    void ExportFile(const std::string& targetPath, const QdosHeader& header, EntryData& data);
    void ExportFile(const std::string& targetPath, const QdosHeader& header, const DataFeed& feed);

    // Each activation: the captions of CurrentLanguage when it changed, the
    // options shown, the snapshot for Cancel taken. Run when the dialog is shown.
    void FormActivate();
    // Selects the radio button and shows the Q-emuLator panel for the
    // options, then fits the height.
    void ShowOptions();
    // The client height of the visible panels; the width stays free.
    void AdjustHeight();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape acts as Cancel (the close box does not).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chkClick(QRadioButton* button);
    void btnOKClick();
    void btnCancelClick();
    void applyCaptions(const ExtractCaptions& captions);
    void layoutPanels();

    ExtractOptions options_;

    QFrame* panelOutputFiles;
    QRadioButton* chkSimple;
    QRadioButton* chkQLay;
    QRadioButton* chkQEmul;
    QRadioButton* chkQLayAndQEmul;
    QFrame* panelQEmulatorSpecific;
    QLineEdit* editQEmulExt;
    QLabel* labelQemulSpecificExt;
    QFrame* panelOK;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QMenu* PopupMenu1;
};

}  // namespace ondrel
