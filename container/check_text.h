// The check report's texts in English and in French: each finding written
// from its form and its values, the places, the severities and the summary
// line, in the language asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/bilingual.h"
#include "container/charset.h"
#include "container/check.h"

namespace ondrel {

// A finding's text in language (kFrench or kEnglish): its form with its
// values, without the other path.
std::string FindingText(const CheckFinding& finding, std::uint8_t language);

// A fixed place ("header", "map", ...) in language; a path or an unknown
// place stays as it is.
std::string PlaceText(const std::string& place, std::uint8_t language);

// "erreur : PLACE : TEXT", "avertissement : ..." or "remarque : ..." in
// French; FindingLine in English.
std::string FindingLineIn(const CheckFinding& finding, Charset charset, std::uint8_t language);

// The summary line in language, e.g. in French "sain : 0 erreur,
// 0 avertissement, 1 remarque ; 2048 blocs de 512 octets : 9 carte, 27 dans
// 10 chaînes, 2012 libres, 0 perdus".
std::string CheckSummaryLineIn(const CheckReport& report, std::uint8_t language);

// The report's lines in language: one per finding, then the summary line.
std::vector<std::string> CheckReportLinesIn(const CheckReport& report, Charset charset, std::uint8_t language);

}  // namespace ondrel
