// The information window: one read-only text box that the reports write into.
#pragma once

#include <string>

#include <QDialog>
#include <QStringList>

#include "browser/reports.h"

class QPlainTextEdit;

namespace ondrel {

class TFormInfo : public QDialog, public ReportSink {
    Q_OBJECT
public:
    // Captioned by CurrentLanguage at the moment it is built.
    explicit TFormInfo(QWidget* parent = nullptr);

    void ClearText() override;
    void AddRawLine(const std::string& text) override;
    void setCaption(const std::string& caption) override;

    // The size for the report written: the window's own 378 x 279 for the
    // information reports; for the longer lines of the check and extraction
    // reports, wide enough for lines of up to 100 characters (never wider
    // than the screen), longer ones wrapped.
    void FitReport(bool wideLines);

private:
    QPlainTextEdit* Memo1;
    QStringList lines_;
};

}  // namespace ondrel
