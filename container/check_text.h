// The check report in French: the French forms of its lines, from a table of
// their own (the findings are written in English by the check; each English
// form has its French one here, with the same numbers and names in it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/check.h"

namespace ondrel {

// A finding's text in French; a text the table does not know stays as it is.
std::string FrenchFindingText(const std::string& english);

// A fixed place ("header", "map", ...) in French; a path or an unknown
// place stays as it is.
std::string FrenchPlace(const std::string& place);

// "erreur : PLACE : TEXT", "avertissement : ..." or "remarque : ...".
std::string FrenchFindingLine(const CheckFinding& finding, Charset charset);

// The summary line in French, e.g. "sain : 0 erreur, 0 avertissement,
// 1 remarque ; 2048 blocs de 512 octets : 9 carte, 27 dans 10 chaînes,
// 2012 libres, 0 perdus".
std::string FrenchCheckSummaryLine(const CheckReport& report);

// The report's lines in language: 0 French, otherwise English
// (CheckReportLines).
std::vector<std::string> CheckReportLinesIn(const CheckReport& report, Charset charset, std::uint8_t language);

}  // namespace ondrel
