#include "browser/check_report.h"

#include "browser/messages.h"
#include "container/check.h"
#include "container/check_text.h"

namespace ondrel {

std::string CheckWindowCaption(std::uint8_t language) {
    if (language != kFrench && language != kEnglish) return {};
    return std::string(Bilingual{"Vérification du fichier QXL.WIN", "QXL.WIN file check"}.in(language));
}

bool ContainerCheckReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, Charset charset) {
    const CheckReport report = CheckContainer(node.ContainerMap().source());
    sink.setCaption(CheckWindowCaption(CurrentLanguage));
    sink.ClearText();
    for (const std::string& line : CheckReportLinesIn(report, charset, CurrentLanguage)) sink.AddRawLine(line);
    return report.sound();
}

}  // namespace ondrel
