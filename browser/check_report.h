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

// "QXL.WIN file check" / "Vérification du fichier QXL.WIN"; empty for a
// language other than French and English.
std::string CheckWindowCaption(std::uint8_t language);

// Checks the container of node (read-only, through the container's own
// stream) and writes the report: sets the caption in CurrentLanguage, clears
// the text, then the lines of the report in CurrentLanguage with paths in
// charset.
// Returns whether the container is sound.
bool ContainerCheckReport(ReportSink& sink, const TQlwaTreeViewNodeObject& node, Charset charset);

}  // namespace ondrel
