// The information window: one read-only text box that the reports write into.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "browser/reports.h"

class QPlainTextEdit;
class QPushButton;

namespace ondrel {

class TFormInfo : public QDialog, public ReportSink {
    Q_OBJECT
public:
    // Captioned by CurrentLanguage at the moment it is built.
    explicit TFormInfo(QWidget* parent = nullptr);

    // Lines are gathered and set in the text box in one pass when the
    // report is fitted or shown: a line costs the same however many came
    // before it.
    void ClearText() override;
    void AddRawLine(const std::string& text) override;
    void setCaption(const std::string& caption) override;

    // A longer report than the one shown (every error where the shown one
    // groups them), offered by a "Save report..." button under the text
    // until the next ClearText.
    void setFullReport(std::vector<std::string> lines);
    // Asks for a file and writes the full report into it, a line each.
    void saveReport();

    // The size for the report written: the window's own 378 x 279 for the
    // information reports; for the longer lines of the check and extraction
    // reports, wide enough for lines of up to 100 characters (never wider
    // than the screen), longer ones wrapped.
    void FitReport(bool wideLines);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Sets the lines gathered since the last time.
    void flush();

    QPlainTextEdit* Memo1;
    QPushButton* btnSaveReport;
    QStringList lines_;
    bool pending_ = false;  // lines_ holds lines the text box does not show yet
    std::vector<std::string> fullReport_;
};

}  // namespace ondrel
