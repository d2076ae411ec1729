/*
 * Turns the findings and figures of a check report into text, in French or English. Each finding
 * carries only a form number and typed values: the form selects a pair of sentences from a table,
 * the values are worded one by one in the chosen language, and the results fill the sentence's
 * "{}" marks in order. The finding's line then puts severity and place before that sentence, and
 * the other owner's path after it when there is one. A report becomes one such line per finding
 * followed by a verdict line. The functions share only constant tables, so they can be called in
 * any order, and those without a language parameter give the English text.
 */
#include "container/check_text.h"

#include <array>
#include <string_view>

#include "container/bilingual.h"
#include "container/path_text.h"

namespace ondrel {

namespace {

// The forms of the findings, in the order of CheckForm, French then English;
// "{}" stands for the same value in both, in the same order.
constexpr std::array<Bilingual, 97> kFindingForms = {{
    {"le fichier contient {} des 64 octets de l'en-tête", "the file holds {} of the 64-byte header"},
    {"la longueur du nom du support, {}, dépasse 20", "medium name length {} is over 20"},
    {"l'entrelacement vaut {}, au lieu de 0", "interleave is {}, not 0"},
    {"le mot des secteurs par piste, {}, a son bit de poids fort à 1", "sectors per track word {} has its top bit set"},
    {"le mot des têtes, {}, a son bit de poids fort à 1", "heads word {} has its top bit set"},
    {"le mot des cylindres, {}, a son bit de poids fort à 1", "cylinders word {} has its top bit set"},
    {"le nombre de secteurs par bloc est 0", "sectors per cluster is 0"},
    {"le nombre de blocs est 0", "the cluster count is 0"},
    {"les {} de la carte contiennent moins d'entrées que les {} (besoin : {})",
     "the map's {} hold fewer entries than the {} ({} needed)"},
    {"la carte occupe {} là où {} en demandent {}", "the map takes {} where {} need {}"},
    {"le nombre de cartes vaut 256 : le mot 1 rangé dans le mauvais ordre des octets, comme l'écrit qxltool",
     "the number of maps reads 256: the word 1 stored in the wrong byte order, as qxltool writes it"},
    {"le nombre de cartes est {}, au lieu de 1", "the number of maps is {}, not 1"},
    {"le fichier contient {} là où {} de {} octets en demandent {} : les blocs {} à {} sont tronqués ou absents",
     "the file holds {} where {} of {} bytes need {}: clusters {} to {} are cut short or missing"},
    {"le fichier contient {} là où {} de {} octets en demandent {} : le bloc {} est tronqué ou absent",
     "the file holds {} where {} of {} bytes need {}: cluster {} is cut short or missing"},
    {"le fichier s'arrête dans la carte : les entrées des blocs {} à {} manquent",
     "the file ends inside the map: the entries of clusters {} to {} are missing"},
    {"la chaîne de la carte quitte la suite de blocs de la carte au bloc {}, vers {}",
     "the map chain leaves the map's run of clusters at cluster {}, linking to {}"},
    {"le bloc 0 ne mène nulle part : les {} de la carte n'ont pas de chaîne, comme l'écrivent certains outils",
     "cluster 0 links to nothing: the {} of the map have no chain, as some tools write it"},
    {"la chaîne de la carte prend {} blocs là où la carte en demande {}, comme l'écrit qxltool",
     "the map chain takes {} clusters where the map needs {}, as qxltool writes it"},
    {"la chaîne de la carte prend {} blocs là où la carte en demande {}",
     "the map chain takes {} clusters where the map needs {}"},
    {"le premier bloc, {}, est au-delà du dernier bloc, {}", "the first cluster {} is past the last cluster, {}"},
    {"un lien vers le bloc {} va au-delà du dernier bloc, {}{}", "a link to cluster {} is past the last cluster, {}{}"},
    {"la chaîne revient au bloc {}{}", "the chain loops back to cluster {}{}"},
    {"la chaîne entre dans la zone de la carte au bloc {}{}", "the chain enters the map area at cluster {}{}"},
    {"le bloc {}{} est aussi dans le répertoire racine", "cluster {}{} is also in the root directory"},
    {"le bloc {}{} est aussi dans la chaîne libre", "cluster {}{} is also in the free chain"},
    {"le bloc {}{} est aussi dans", "cluster {}{} is also in"},
    {"le bloc {} est au-delà de la fin du fichier conteneur", "cluster {} lies past the end of the container file"},
    {"la longueur {} demande {}, la chaîne en a {}", "the length {} needs {}, the chain has {}"},
    {"la chaîne a {} là où la longueur {} en demande {}", "the chain has {} where the length {} needs {}"},
    {"la longueur de répertoire {} n'est pas un nombre entier d'enregistrements de 64 octets",
     "the directory length {} is not a whole number of 64-byte records"},
    {"emplacement {} : une entrée de longueur {} n'a pas de nom", "slot {}: an entry of length {} has no name"},
    {"la longueur du nom, {}, dépasse 36", "the name length {} is over 36"},
    {"la longueur {} est inférieure à 64, la taille de l'en-tête", "the length {} is below 64, the size of the header"},
    {"une autre entrée de ce répertoire porte le même nom", "another entry of this directory has the same name"},
    {"le nom ne commence pas par le nom de son répertoire et « _ »",
     "the name does not start with its directory's name and '_'"},
    {"un fichier vide sans bloc (premier bloc 0), comme l'écrit qxltool",
     "an empty file with no cluster (first cluster 0), as qxltool writes it"},
    {"le premier bloc est 0, qui contient l'en-tête et la carte",
     "the first cluster is 0, which holds the header and the map"},
    {"l'en-tête compte {} mais la chaîne libre est vide", "the header counts {} but the free chain is empty"},
    {"l'en-tête compte {}, la chaîne libre en contient {}", "the header counts {}, the free chain holds {}"},
    {"1 bloc n'appartient à aucun fichier, aucun répertoire ni à la chaîne libre : {}",
     "1 cluster belongs to no file, directory or free chain: {}"},
    {"{} blocs n'appartiennent à aucun fichier, aucun répertoire ni à la chaîne libre : {}",
     "{} clusters belong to no file, directory or free chain: {}"},
    {"répertoires imbriqués trop profondément", "directories nested too deep"},
    {"l'image contient {} là où sa géométrie en demande {}", "the image holds {} where its geometry needs {}"},
    {"la table des secteurs n'est pas une permutation des secteurs d'un cylindre : la table habituelle de la densité "
     "est prise",
     "the sector table is not a permutation of a cylinder's sectors: the density's usual table is used"},
    {"le champ du nombre total de secteurs vaut {}, la géométrie en donne {}",
     "the total sectors field is {}, the geometry gives {}"},
    {"le champ des secteurs libres vaut {}, les blocs libres et effacés de la carte en font {}",
     "the free sectors field is {}, the map's free and erased blocks make {}"},
    {"le bloc {} est marqué comme carte hors des premiers blocs de la carte",
     "block {} is marked as map outside the map's leading blocks"},
    {"le bloc {} appartient au numéro de fichier {}, qui n'a pas de sens",
     "block {} belongs to file number {}, which has no meaning"},
    {"le bloc {} du fichier {} est réclamé par les blocs {} et {} du disque : le plus petit est lu",
     "block {} of file {} is claimed by disk blocks {} and {}: the lowest-numbered one is read"},
    {"le bloc {} du répertoire {} est réclamé aussi par le bloc vide {} du disque, comme l'écrit un outil de "
     "disquettes courant au 8e élément d'un répertoire : le bloc {} est lu",
     "block {} of directory {} is claimed again by the empty disk block {}, as a common floppy tool writes a "
     "directory's 8th entry: block {} is read"},
    {"la partie en octets de la fin du répertoire, {}, n'est pas inférieure à la taille d'un secteur, {}",
     "the byte part of the directory's end, {}, is not below the sector size, {}"},
    {"le mot du numéro de fichier, {}, ne donne aucun numéro de 001 à F7F",
     "the file number word {} gives no file number from 001 to F7F"},
    {"le numéro de fichier {} est aussi celui de", "file number {} is also the number of"},
    {"le mot du numéro de fichier vaut {}, au lieu de 0 ou {}", "the file number word is {}, not 0 or {}"},
    {"la longueur {} demande {}, et le bloc {} n'est pas dans la carte",
     "the length {} needs {}, and block {} is not in the map"},
    {"le bloc {} du fichier est le bloc {} du disque, au-delà de la fin de l'image",
     "block {} of the file is disk block {}, past the end of the image"},
    {"la carte donne {} au-delà des {} que demande la longueur {}", "the map holds {} past the {} the length {} needs"},
    {"des numéros de fichier qu'aucune entrée ne porte occupent {} : {}",
     "file numbers that no entry owns hold {}: {}"},
    {"l'emplacement {} n'est pas formaté (indicateur d'en-tête {}) : il est ignoré",
     "slot {} is not formatted (header flag {}): it is skipped"},
    {"le secteur {} est dans les emplacements {} et {} : l'emplacement {} est lu",
     "sector {} is in slots {} and {}: slot {} is read"},
    {"emplacement {} : la somme de contrôle de l'en-tête de secteur vaut {}, ses octets donnent {}",
     "slot {}: the sector header's checksum is {}, its bytes give {}"},
    {"emplacement {} : la somme de contrôle de l'en-tête de bloc vaut {}, ses octets donnent {}",
     "slot {}: the block header's checksum is {}, its bytes give {}"},
    {"emplacement {} (secteur {}) : la somme de contrôle des données vaut {}, les données donnent {} ; elles sont lues "
     "telles quelles",
     "slot {} (sector {}): the data checksum is {}, the data give {}; the data are read as they are"},
    {"la carte donne le secteur {} au bloc {} du fichier {}, mais aucun emplacement ne le contient",
     "the map gives sector {} to block {} of file {}, but no slot holds it"},
    {"l'en-tête de bloc du secteur {} dit fichier {} bloc {}, la carte fichier {} bloc {}",
     "sector {}'s block header says file {} block {}, the map file {} block {}"},
    {"le bloc {} du fichier {} est réclamé par les secteurs {} et {} : le secteur {} est lu",
     "block {} of file {} is claimed by sectors {} and {}: sector {} is read"},
    {"la copie de l'en-tête dans le premier bloc du fichier diffère de son entrée de répertoire",
     "the header copy in the file's first block differs from its directory entry"},
    {"le fichier contient {} des 96 octets de son en-tête", "the file holds {} of the 96 bytes of its header"},
    {"en-tête endommagé : {} secteurs par piste, {} par cylindre, {} cylindres, {} par bloc",
     "damaged header: {} sectors per track, {} per cylinder, {} cylinders, {} per block"},
    {"la table des secteurs de l'en-tête n'est pas une permutation des secteurs d'un cylindre",
     "the header's sector table is not a permutation of a cylinder's sectors"},
    {"l'image s'arrête dans la carte (bloc {})", "the image ends inside the map (block {})"},
    {"la carte de {} blocs demande {} octets, ses premiers blocs n'en contiennent que {}",
     "the map of {} blocks needs {} bytes, its leading blocks hold only {}"},
    {"le fichier contient {} octets, moins que les {} d'une cartouche",
     "the file holds {} bytes, cut short of the {} of a cartridge image"},
    {"le fichier contient {} octets, et non les {} d'une cartouche",
     "the file holds {} bytes, not the {} of a cartridge image"},
    {"aucun emplacement ne contient le secteur 0, la carte", "no slot holds sector 0, the map"},
    {"le secteur 0 n'est pas une carte (son entrée 0 vaut {}/{})", "sector 0 is not a map (its entry 0 is {}/{})"},
    {"le premier bloc du répertoire manque", "the directory's first block is missing"},
    {"le nom de l'entrée est vide sans ses « / » et « . » : elle est laissée de côté",
     "the entry's name is empty once '/' and '.' are taken out: it is left out"},
    {"le nom de l'entrée contient « \\ », qu'une archive ZIP ne prend pas pour un séparateur de dossiers",
     "the entry name holds '\\', which a ZIP archive does not take for a folder separator"},
    {"le nom de l'entrée commence par « / » : il est pris depuis la racine de l'archive",
     "the entry name starts with '/': it is taken from the archive's root"},
    {"le nom de l'entrée contient un élément « .. », gardé comme nom",
     "the entry name holds a \"..\" component, kept as a name"},
    {"le champ SMS/QDOS de {} octets n'a pas de forme connue : l'entrée est un fichier de données",
     "the SMS/QDOS field of {} bytes is of no known form: the entry is a data file"},
    {"les champs SMS/QDOS de l'en-tête local et du répertoire central diffèrent : celui du répertoire central est pris",
     "the SMS/QDOS fields of the local header and of the central directory differ: the central directory's is used"},
    {"l'en-tête QDOS donne une longueur de données de {} là où l'entrée contient {}",
     "the QDOS header gives a data length of {} where the entry holds {}"},
    {"l'archive nomme l'entrée {}", "the archive names the entry {}"},
    {"une entrée de dossier contient {} de données", "a folder entry holds {} of data"},
    {"l'en-tête local de l'entrée manque ou est endommagé", "the entry's local header is missing or damaged"},
    {"l'entrée est chiffrée et ne peut pas être lue", "the entry is encrypted and cannot be read"},
    {"l'entrée est compressée par la méthode {} : seules les données stockées ou compressées par deflate se lisent",
     "the entry is compressed by method {}: only stored and deflated data can be read"},
    {"les données ne correspondent pas à leur CRC", "the data does not match its CRC"},
    {"les données ne peuvent pas être lues : {}", "the data cannot be read: {}"},
    {"l'enregistrement de fin du répertoire central manque (l'archive est-elle tronquée ?)",
     "the end of central directory record is missing (is the archive cut short?)"},
    {"l'enregistrement de fin ZIP64 est endommagé", "the ZIP64 end of central directory record is damaged"},
    {"les archives en plusieurs parties ne sont pas prises en charge",
     "archives split over several disks are not supported"},
    {"le répertoire central dépasse la fin du fichier", "the central directory runs past the end of the file"},
    {"l'enregistrement {} du répertoire central est endommagé", "central directory record {} is damaged"},
    {"{} entrées, c'est plus que ce qui peut être lu", "{} entries are more than can be read"},
}};
// The table is indexed by the enumerator's number, so its rows must keep the order of CheckForm:
// ZipTooManyEntries is number 96, hence 97 rows. This test compares the declared array size with
// the last enumerator, not the order of the rows nor how many are written out. A form added in the
// middle needs its row at the same position, and one added at the end must also replace
// ZipTooManyEntries here.
static_assert(kFindingForms.size() == static_cast<std::size_t>(CheckForm::ZipTooManyEntries) + 1,
              "one pair of texts for each form of finding");

// The fixed places of the findings, by their English label.
constexpr std::array<Bilingual, 10> kPlaces = {{
    {"en-tête", "header"},
    {"fichier conteneur", "container file"},
    {"carte", "map"},
    {"répertoire racine", "root directory"},
    {"chaîne libre", "free chain"},
    {"blocs", "clusters"},
    {"fichier image", "image file"},
    {"blocs", "blocks"},
    {"bande", "tape"},
    {"archive", "archive"},
}};

// In these nouns the first pair is the singular and the second the plural, each French then
// English.
constexpr Noun kSectorNoun{{"secteur", "sector"}, {"secteurs", "sectors"}};
// French says "bloc" for a cluster and for a block alike, while English tells them apart. The two
// nouns therefore stay separate although their French halves are identical.
constexpr Noun kClusterNoun{{"bloc", "cluster"}, {"blocs", "clusters"}};
// Used for floppy images, both in the values of findings and as the unit of the summary line.
constexpr Noun kBlockNoun{{"bloc", "block"}, {"blocs", "blocks"}};
// The adjective is part of the noun because it agrees in French: "blocs libres" against "bloc
// libre". A form can then say "the header counts {}" and receive the whole phrase, such as "5 free
// clusters".
constexpr Noun kFreeClusterNoun{{"bloc libre", "free cluster"}, {"blocs libres", "free clusters"}};

// Words one value for its place in a sentence. A plain Number gives digits alone, while the
// counted kinds bring their own noun, so a form must not repeat that noun after the mark. With
// Number 5000, Clusters 3 and Number 2, "the length {} needs {}, the chain has {}" becomes "the
// length 5000 needs 3 clusters, the chain has 2".
std::string valueText(const CheckValue& value, std::uint8_t language) {
    switch (value.kind) {
        case CheckValue::Kind::Number: return std::to_string(value.number);
        case CheckValue::Kind::Sectors: return Counted(language, value.number, kSectorNoun);
        case CheckValue::Kind::Clusters: return Counted(language, value.number, kClusterNoun);
        case CheckValue::Kind::Bytes: return Counted(language, value.number, kByteNoun);
        case CheckValue::Kind::FreeClusters: return Counted(language, value.number, kFreeClusterNoun);
        // Inserted as it stands in both languages, so it suits only language-neutral content such
        // as cluster ranges or file numbers.
        case CheckValue::Kind::Text: return value.text;
        case CheckValue::Kind::LinkedFrom:
            // The text begins with its own space because the forms put this mark directly against
            // the one before it. "the chain loops back to cluster {}{}" with 12 and a link from 7
            // gives "the chain loops back to cluster 12 (linked from cluster 7)".
            return Format(language, {" (depuis le bloc {})", " (linked from cluster {})"}, value.number);
        // An empty string rather than an omitted value: the mark in the form still has to be
        // filled, and the marks after it must keep their own values. The example above then reads
        // "the chain loops back to cluster 12".
        case CheckValue::Kind::NoLink: return {};
        case CheckValue::Kind::Blocks: return Counted(language, value.number, kBlockNoun);
    }
    // Reached only by a number that is no enumerator, since each kind returns above. The switch
    // has no default, which lets a compiler warn when a new kind is added without a case.
    return {};
}

// The word that opens a finding's line. The summary line has its own nouns for the same three
// severities, because there they are counted and need plurals.
Bilingual severityText(Severity severity) {
    switch (severity) {
        case Severity::Note: return {"remarque", "note"};
        case Severity::Warning: return {"avertissement", "warning"};
        case Severity::Error: return {"erreur", "error"};
    }
    // A value outside the enumeration is shown as an error, the gravest of the three, rather than
    // played down.
    return {"erreur", "error"};
}

}  // namespace

// Builds the sentence alone, without severity, place or the other owner's path. For the forms that
// end in "is also in" or "is also the number of" the result is thus unfinished, and the caller has
// to append otherPath as FindingLineIn does.
std::string FindingText(const CheckFinding& finding, std::uint8_t language) {
    const auto form = static_cast<std::size_t>(finding.form);
    // Guards the table access below: a form number past the last row gives an empty text instead
    // of a read outside the array.
    if (form >= kFindingForms.size()) return {};
    std::vector<std::string> values;
    values.reserve(finding.values.size());
    // One string per value, in the finding's order, because marks are filled by position. Both
    // languages of a row must therefore name their values in the same order, and whoever creates a
    // finding must supply as many values as its form has marks, NoLink included.
    for (const CheckValue& v : finding.values) values.push_back(valueText(v, language));
    return FormatValues(kFindingForms[form].in(language), values);
}

// Translates a fixed place label. Findings store the English label, which serves as the key here.
// French could not play that part, since "blocs" stands for both "clusters" and "blocks".
std::string PlaceText(const std::string& place, std::uint8_t language) {
    for (const Bilingual& label : kPlaces) {
        // The whole label must match, letter case included. Changing an English label in the table
        // means changing it wherever findings are given that place.
        if (place == label.english) return std::string(label.in(language));
    }
    // A label missing from the table is returned unchanged, so it still appears, but in English
    // whatever the language asked for.
    return place;
}

// Puts together one line of the report in the given language. The charset matters only for the
// paths, as the sentences and fixed labels come from the tables.
std::string FindingLineIn(const CheckFinding& finding, Charset charset, std::uint8_t language) {
    // The flag decides, not the text: a file whose path is "map" must be shown under its own name
    // and not translated to "carte" like the label of the map area.
    const std::string place =
        finding.placeIsPath ? ShownText(finding.place, charset) : PlaceText(finding.place, language);
    // The separators are part of the bilingual pattern because French typography puts a space
    // before the colon and English does not.
    std::string line = Format(language, {"{} : {} : {}", "{}: {}: {}"}, severityText(finding.severity).in(language),
                              place, FindingText(finding, language));
    // The path goes after the sentence instead of into a mark, since it needs the charset, which
    // FindingText does not receive. This works because the forms that take a path end, in both
    // languages, just where it belongs: "cluster 12 is also in" is followed by a space and the
    // path.
    if (!finding.otherPath.empty()) line += " " + ShownText(finding.otherPath, charset);
    return line;
}

// Writes the closing line in two halves: the verdict with the number of findings of each severity,
// then a part that depends on how far the check went and on what the medium counts.
std::string CheckSummaryLineIn(const CheckReport& report, std::uint8_t language) {
    // Cancellation is tested first. A cancelled check did not go through and so cannot be sound,
    // and without this order it would be reported as "not sound", a judgement on a container that
    // was only partly examined.
    const Bilingual verdict = report.cancelled ? Bilingual{"interrompue", "cancelled"}
                              : report.sound() ? Bilingual{"sain", "sound"}
                                               : Bilingual{"pas sain", "not sound"};
    // Filled by exactly one of the four branches below. Their order matters: the first two catch
    // the reports whose figures are incomplete, so that the last two print only figures from a
    // finished check.
    std::string rest;
    // A cancelled report is marked incomplete as well, so this test has to precede the next one,
    // which would otherwise blame the header for the stop.
    if (report.cancelled) {
        rest = Bilingual{"la vérification a été arrêtée", "the check was stopped"}.in(language);
    } else if (!report.complete) {
        // Once cancellation is ruled out, the header is the one remaining cause of an incomplete
        // report, and no unit figures are printed for it.
        rest = Bilingual{"la vérification s'est arrêtée à l'en-tête", "the check stopped at the header"}.in(language);
    } else if (report.units == CheckUnits::Entries) {
        // An archive has no clusters to account for and its unit figures stay 0. Only entries and
        // folders are given, and the folder count includes the root, so it is one more than the
        // folders found inside the archive.
        rest = Format(language, {"{} dans {}", "{} in {}"},
                      Counted(language, report.entries, {{"entrée", "entry"}, {"entrées", "entries"}}),
                      Counted(language, report.directories, kFolderNoun));
    } else {
        // A container's clusters are owned by chains; the blocks of a floppy
        // and the sectors of a cartridge by files (a directory is one).
        const Noun unit = report.units == CheckUnits::Blocks    ? kBlockNoun
                          : report.units == CheckUnits::Sectors ? kSectorNoun
                                                                : kClusterNoun;
        // Decides what the used units are said to belong to. The figure comes from the same field,
        // chains, for each medium; only the noun changes, so a microdrive report speaks of sectors
        // in files where a QXL.WIN report speaks of clusters in chains.
        const Noun owner =
            report.units == CheckUnits::Clusters ? Noun{{"chaîne", "chain"}, {"chaînes", "chains"}} : kFileNoun;
        // Seven marks take seven arguments in this order: total, unit size, map, used, owners,
        // free, lost. The map and used figures are bare numbers because the unit was named at the
        // start. "Free" and "lost" are passed as nouns so that French can make them agree, "1
        // perdu" but "2 perdus", while their two English forms are identical. In a QXL.WIN report
        // with 9 map, 27 used, 2012 free and 0 lost clusters, the parts add up to the total of
        // 2048.
        rest = Format(language,
                      {"{} de {} octets : {} carte, {} dans {}, {}, {}", "{} of {} bytes: {} map, {} in {}, {}, {}"},
                      Counted(language, report.clusters, unit), report.clusterSize, report.mapClusters,
                      report.usedClusters, Counted(language, report.chains, owner),
                      Counted(language, report.freeClusters, {{"libre", "free"}, {"libres", "free"}}),
                      Counted(language, report.lostClusters, {{"perdu", "lost"}, {"perdus", "lost"}}));
    }
    // The three counts are printed even when they are 0, so the line keeps the same shape for each
    // outcome. Notes are counted here but do not spoil the verdict: a report with three notes and
    // nothing worse still opens with "sound". As in the finding lines, the French pattern has a
    // space before the colon and the semicolon.
    return Format(language, {"{} : {}, {}, {} ; {}", "{}: {}, {}, {}; {}"}, verdict.in(language),
                  Counted(language, report.count(Severity::Error), kErrorNoun),
                  Counted(language, report.count(Severity::Warning),
                          {{"avertissement", "warning"}, {"avertissements", "warnings"}}),
                  Counted(language, report.count(Severity::Note), {{"remarque", "note"}, {"remarques", "notes"}}),
                  rest);
}

// Gives the whole report as separate lines, without line ends, in the order in which the findings
// were recorded; nothing is sorted by severity or place.
std::vector<std::string> CheckReportLinesIn(const CheckReport& report, Charset charset, std::uint8_t language) {
    std::vector<std::string> lines;
    // One more than the findings, for the summary line.
    lines.reserve(report.findings.size() + 1);
    for (const CheckFinding& f : report.findings) lines.push_back(FindingLineIn(f, charset, language));
    // Added unconditionally, so the result is never empty: a report with no findings gives a
    // single line, and the last element can be taken as the verdict.
    lines.push_back(CheckSummaryLineIn(report, language));
    return lines;
}

// The three functions from here on fix the language to English and leave the work to their
// counterparts ending in "In". A change of wording or layout belongs in those, so that both
// languages follow it.
std::string FindingLine(const CheckFinding& finding, Charset charset) {
    return FindingLineIn(finding, charset, kEnglish);
}

// Takes no charset because the summary contains no path, only counts and fixed words.
std::string CheckSummaryLine(const CheckReport& report) { return CheckSummaryLineIn(report, kEnglish); }

// The charset is still needed in English, since it governs how the paths in the findings are
// shown, not the language of the sentences.
std::vector<std::string> CheckReportLines(const CheckReport& report, Charset charset) {
    return CheckReportLinesIn(report, charset, kEnglish);
}

}  // namespace ondrel
