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

private:
    QPlainTextEdit* Memo1;
    QStringList lines_;
};

}  // namespace ondrel
