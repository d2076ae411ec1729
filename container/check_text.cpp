#include "container/check_text.h"

#include <array>
#include <regex>
#include <string_view>

#include "container/path_text.h"

namespace ondrel {

namespace {

// English and French forms of a finding; "{}" stands for the same value in
// both, in the same order.
struct FindingForm {
    std::string_view english;
    std::string_view french;
};

constexpr std::array<FindingForm, 44> kFindingForms = {{
    {"the file holds {} of the 64-byte header", "le fichier contient {} des 64 octets de l'en-tête"},
    {"medium name length {} is over 20", "la longueur du nom du support, {}, dépasse 20"},
    {"interleave is {}, not 0", "l'entrelacement vaut {}, au lieu de 0"},
    {"sectors per track word {} has its top bit set", "le mot des secteurs par piste, {}, a son bit de poids fort à 1"},
    {"heads word {} has its top bit set", "le mot des têtes, {}, a son bit de poids fort à 1"},
    {"cylinders word {} has its top bit set", "le mot des cylindres, {}, a son bit de poids fort à 1"},
    {"sectors per cluster is 0", "le nombre de secteurs par bloc est 0"},
    {"the cluster count is 0", "le nombre de blocs est 0"},
    {"the map's {} hold fewer entries than the {} ({} needed)",
     "les {} de la carte contiennent moins d'entrées que les {} (besoin : {})"},
    {"the map takes {} where {} need {}", "la carte occupe {} là où {} en demandent {}"},
    {"the number of maps reads 256: the word 1 stored in the wrong byte order, as qxltool writes it",
     "le nombre de cartes vaut 256 : le mot 1 rangé dans le mauvais ordre des octets, comme l'écrit qxltool"},
    {"the number of maps is {}, not 1", "le nombre de cartes est {}, au lieu de 1"},
    {"the file holds {} where {} of {} bytes need {}: clusters {} to {} are cut short or missing",
     "le fichier contient {} là où {} de {} octets en demandent {} : les blocs {} à {} sont tronqués ou absents"},
    {"the file holds {} where {} of {} bytes need {}: cluster {} is cut short or missing",
     "le fichier contient {} là où {} de {} octets en demandent {} : le bloc {} est tronqué ou absent"},
    {"the file ends inside the map: the entries of clusters {} to {} are missing",
     "le fichier s'arrête dans la carte : les entrées des blocs {} à {} manquent"},
    {"the map chain leaves the map's run of clusters at cluster {}, linking to {}",
     "la chaîne de la carte quitte la suite de blocs de la carte au bloc {}, vers {}"},
    {"cluster 0 links to nothing: the {} of the map have no chain, as some tools write it",
     "le bloc 0 ne mène nulle part : les {} de la carte n'ont pas de chaîne, comme l'écrivent certains outils"},
    {"the map chain takes {} clusters where the map needs {}, as qxltool writes it",
     "la chaîne de la carte prend {} blocs là où la carte en demande {}, comme l'écrit qxltool"},
    {"the map chain takes {} clusters where the map needs {}",
     "la chaîne de la carte prend {} blocs là où la carte en demande {}"},
    {"the first cluster {} is past the last cluster, {}", "le premier bloc, {}, est au-delà du dernier bloc, {}"},
    {"a link to cluster {} is past the last cluster, {}", "un lien vers le bloc {} va au-delà du dernier bloc, {}"},
    {"the chain loops back to cluster {}", "la chaîne revient au bloc {}"},
    {"the chain enters the map area at cluster {}", "la chaîne entre dans la zone de la carte au bloc {}"},
    {"cluster {} is also in the header", "le bloc {} est aussi dans l'en-tête"},
    {"cluster {} is also in the map", "le bloc {} est aussi dans la carte"},
    {"cluster {} is also in the root directory", "le bloc {} est aussi dans le répertoire racine"},
    {"cluster {} is also in the free chain", "le bloc {} est aussi dans la chaîne libre"},
    {"cluster {} is also in", "le bloc {} est aussi dans"},
    {"cluster {} lies past the end of the container file", "le bloc {} est au-delà de la fin du fichier conteneur"},
    {"the length {} needs {}, the chain has {}", "la longueur {} demande {}, la chaîne en a {}"},
    {"the chain has {} where the length {} needs {}", "la chaîne a {} là où la longueur {} en demande {}"},
    {"the directory length {} is not a whole number of 64-byte records",
     "la longueur de répertoire {} n'est pas un nombre entier d'enregistrements de 64 octets"},
    {"slot {}: an entry of length {} has no name", "emplacement {} : une entrée de longueur {} n'a pas de nom"},
    {"the name length {} is over 36", "la longueur du nom, {}, dépasse 36"},
    {"the length {} is below 64, the size of the header", "la longueur {} est inférieure à 64, la taille de l'en-tête"},
    {"another entry of this directory has the same name", "une autre entrée de ce répertoire porte le même nom"},
    {"the name does not start with its directory's name and '_'",
     "le nom ne commence pas par le nom de son répertoire et « _ »"},
    {"an empty file with no cluster (first cluster 0), as qxltool writes it",
     "un fichier vide sans bloc (premier bloc 0), comme l'écrit qxltool"},
    {"the first cluster is 0, which holds the header and the map",
     "le premier bloc est 0, qui contient l'en-tête et la carte"},
    {"the header counts {} but the free chain is empty", "l'en-tête compte {} mais la chaîne libre est vide"},
    {"the header counts {}, the free chain holds {}", "l'en-tête compte {}, la chaîne libre en contient {}"},
    {"1 cluster belongs to no file, directory or free chain: {}",
     "1 bloc n'appartient à aucun fichier, aucun répertoire ni à la chaîne libre : {}"},
    {"{} clusters belong to no file, directory or free chain: {}",
     "{} blocs n'appartiennent à aucun fichier, aucun répertoire ni à la chaîne libre : {}"},
    {"directories nested too deep", "répertoires imbriqués trop profondément"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPlaces = {{
    {"header", "en-tête"},
    {"container file", "fichier conteneur"},
    {"map", "carte"},
    {"root directory", "répertoire racine"},
    {"free chain", "chaîne libre"},
    {"clusters", "blocs"},
}};

// n and the French noun in the number it takes (the singular for 0 and 1).
std::string counted(const std::string& n, std::string_view singular, std::string_view plural) {
    const bool one = n == "0" || n == "1";
    return n + " " + std::string(one ? singular : plural);
}

// The counted nouns and the links a value may hold, in French.
std::string frenchValue(std::string value) {
    static const std::regex kLinked(R"( \(linked from cluster (\d+)\))");
    static const std::regex kCounted(R"((\d+) (free clusters?|clusters?|sectors?|bytes?))");
    value = std::regex_replace(value, kLinked, " (depuis le bloc $1)");
    std::string out;
    auto at = value.cbegin();
    for (std::sregex_iterator it(value.begin(), value.end(), kCounted), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(at, m[0].first);
        const std::string noun = m[2].str();
        const std::string n = m[1].str();
        if (noun.rfind("free", 0) == 0) {
            out += counted(n, "bloc libre", "blocs libres");
        } else if (noun.rfind("cluster", 0) == 0) {
            out += counted(n, "bloc", "blocs");
        } else if (noun.rfind("sector", 0) == 0) {
            out += counted(n, "secteur", "secteurs");
        } else {
            out += counted(n, "octet", "octets");
        }
        at = m[0].second;
    }
    out.append(at, value.cend());
    return out;
}

std::regex patternOf(std::string_view english) {
    std::string pattern = "^";
    for (std::size_t i = 0; i < english.size(); ++i) {
        if (english.substr(i, 2) == "{}") {
            pattern += "(.+?)";
            ++i;
            continue;
        }
        const char c = english[i];
        if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    // The last value may carry the link a chain finding ends with.
    pattern += R"(( \(linked from cluster \d+\))?$)";
    return std::regex(pattern);
}

const char* frenchSeverity(Severity severity) {
    switch (severity) {
        case Severity::Note:
            return "remarque";
        case Severity::Warning:
            return "avertissement";
        case Severity::Error:
            return "erreur";
    }
    return "erreur";
}

std::string str(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::string FrenchFindingText(const std::string& english) {
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> out;
        for (const FindingForm& form : kFindingForms) out.push_back(patternOf(form.english));
        return out;
    }();
    for (std::size_t k = 0; k < kFindingForms.size(); ++k) {
        std::smatch m;
        if (!std::regex_match(english, m, patterns[k])) continue;
        const std::string_view french = kFindingForms[k].french;
        std::string out;
        std::size_t value = 1;
        for (std::size_t i = 0; i < french.size(); ++i) {
            if (french.substr(i, 2) == "{}") {
                out += frenchValue(m[value++].str());
                ++i;
            } else {
                out += french[i];
            }
        }
        // The link a chain finding ends with goes after its value.
        const std::ssub_match& link = m[m.size() - 1];
        if (link.matched) out += frenchValue(link.str());
        return out;
    }
    return english;
}

std::string FrenchPlace(const std::string& place) {
    for (const auto& [english, french] : kPlaces) {
        if (place == english) return std::string(french);
    }
    return place;
}

std::string FrenchFindingLine(const CheckFinding& finding, Charset charset) {
    std::string line = frenchSeverity(finding.severity);
    line += " : ";
    line += finding.placeIsPath ? ShownText(finding.place, charset) : FrenchPlace(finding.place);
    line += " : ";
    line += FrenchFindingText(finding.text);
    if (!finding.otherPath.empty()) line += " " + ShownText(finding.otherPath, charset);
    return line;
}

std::string FrenchCheckSummaryLine(const CheckReport& report) {
    std::string line = report.cancelled ? "interrompue" : report.sound() ? "sain" : "pas sain";
    line += " : " + counted(str(report.count(Severity::Error)), "erreur", "erreurs") + ", " +
            counted(str(report.count(Severity::Warning)), "avertissement", "avertissements") + ", " +
            counted(str(report.count(Severity::Note)), "remarque", "remarques") + " ; ";
    if (report.cancelled) return line + "la vérification a été arrêtée";
    if (!report.complete) return line + "la vérification s'est arrêtée à l'en-tête";
    return line + counted(str(report.clusters), "bloc", "blocs") + " de " + str(report.clusterSize) +
           " octets : " + str(report.mapClusters) + " carte, " + str(report.usedClusters) + " dans " +
           counted(str(report.chains), "chaîne", "chaînes") + ", " +
           counted(str(report.freeClusters), "libre", "libres") + ", " +
           counted(str(report.lostClusters), "perdu", "perdus");
}

std::vector<std::string> CheckReportLinesIn(const CheckReport& report, Charset charset, std::uint8_t language) {
    if (language != 0) return CheckReportLines(report, charset);
    std::vector<std::string> lines;
    lines.reserve(report.findings.size() + 1);
    for (const CheckFinding& f : report.findings) lines.push_back(FrenchFindingLine(f, charset));
    lines.push_back(FrenchCheckSummaryLine(report));
    return lines;
}

}  // namespace ondrel
