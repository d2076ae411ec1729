// The integrity check of a container as the information window shows it:
// a caption of its own, one line per finding and the summary line, the same
// lines ondrel-cli check prints.
#pragma once

#include <cstdint>
#include <string>

#include "browser/node_object.h"
#include "browser/reports.h"
#include "container/charset.h"

namespace ondrel {

// "QXL.WIN file check" / "Vérification du fichier QXL.WIN" (the medium's
// own words for the other kinds); empty for a language other than French
// and English.
std::string CheckWindowCaption(std::uint8_t language, MediumKind kind = MediumKind::QxlWin);

// Checks the container of node (read-only, its medium's own check) and writes the report: sets the caption in
// CurrentLanguage, clears the text, then the lines of the report in CurrentLanguage with paths in charset. Returns
// whether the container is sound.
bool ContainerCheckReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, Charset charset);

}  // namespace ondrel
