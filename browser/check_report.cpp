/*
 * Runs a medium's own integrity check and writes the outcome to a report sink, under a caption
 * that names the kind of medium.
 */
#include "browser/check_report.h"

#include "browser/messages.h"
#include "container/check.h"
#include "container/check_text.h"

namespace ondrel {

std::string CheckWindowCaption(std::uint8_t language, MediumKind kind) {
    if (language != kFrench && language != kEnglish) return {};
    switch (kind) {
        // Leaves the switch for the return at the end, which also serves a value that matches no
        // case.
        case MediumKind::QxlWin: break;
        case MediumKind::Floppy:
            return std::string(Bilingual{"Vérification de l'image de disquette", "Floppy image check"}.in(language));
        case MediumKind::Microdrive:
            return std::string(
                Bilingual{"Vérification de l'image de microdrive", "Microdrive image check"}.in(language));
        case MediumKind::Zip:
            return std::string(Bilingual{"Vérification de l'archive ZIP", "ZIP archive check"}.in(language));
    }
    return std::string(Bilingual{"Vérification du fichier QXL.WIN", "QXL.WIN file check"}.in(language));
}

bool ContainerCheckReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, Charset charset) {
    Medium& medium = node.ContainerMedium();
    // The check finishes before the sink is touched, so if it throws, the previous caption and
    // text stay as they were.
    const CheckReport report = medium.Check({});
    sink.setCaption(CheckWindowCaption(CurrentLanguage, medium.Kind()));
    sink.ClearText();
    for (const std::string& line : CheckReportLinesIn(report, charset, CurrentLanguage)) sink.AddRawLine(line);
    return report.sound();
}

}  // namespace ondrel
