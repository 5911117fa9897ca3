/*
 * Checks invoices of a request, read from JSON, before they are sent to URSSAF. Each invoice goes
 * through a table of invoice rules, then each line through a table of line rules; a rule returns a
 * French description when broken and an empty string otherwise. Every broken rule becomes an
 * Anomalie carrying the error code, the invoice number, the line rank (0 for the invoice itself),
 * the text and, when one exists, the action that repairs it. MessageAnomalies then turns the list
 * into one text grouped by invoice.
 */
#include "urssaf/ControleAvantEnvoi.h"

#include "base/UFormat.h"

#include <QSet>
#include <QStringList>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace velora::controle {

namespace {

// What repairs a point, when the program can.
const QString kRafraichir =
    u"sélectionnez la demande, cliquez sur « Modifier » puis sur « Rafraichir », et terminez par "
    u"« Enregistrer »"_s;
const QString kCorrigerPuisRafraichir =
    u"corrigez la facture dans votre logiciel de facturation, puis, dans la demande, cliquez sur "
    u"« Modifier », « Rafraichir » et « Enregistrer »"_s;
const QString kCorrigerArticle =
    u"paramétrez le code nature (et le code activité) de l'article comme service à la personne dans votre "
    u"logiciel de facturation, puis, dans la demande, cliquez sur « Modifier », « Rafraichir » et "
    u"« Enregistrer »"_s;

// Only JSON numbers are read; a missing member, null or a number written as a string gives
// nullopt.
std::optional<double> nombre(const JsonValue &object, std::string_view name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m || !m->is_number())
        return std::nullopt;
    return m->get<double>();
}

QString texte(const JsonValue &object, std::string_view name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m || m->is_null())
        return {};
    // Strings are trimmed; other non-null values such as numbers are turned into text, so a
    // numeric nature code still compares as text.
    return m->is_string() ? QString::fromStdString(m->get<std::string>()).trimmed() : jsonValueText(*m);
}

QDate date(const JsonValue &object, std::string_view name)
{
    // Keeps the first 10 characters so a trailing time part is ignored; anything not in
    // year-month-day form gives an invalid date.
    return QDate::fromString(texte(object, name).left(10), u"yyyy-MM-dd"_s);
}

bool tropDeDecimales(double value, int decimales)
{
    const double scaled = value * std::pow(10.0, decimales);
    // The gap is relative to the scaled value to absorb binary rounding: 12.345 with 2 decimals
    // scales to 1234.5, off by 0.5, so true; 12.34 scales to about 1234.0000000000002, off far
    // less than 1e-6 × 1234, so false.
    return std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled));
}

QString euros(double value)
{
    return formatNumber(value, FormatMontantZero) + u" €"_s;
}

// A value exactly as sent, written the French way: "12,345".
QString brut(double value)
{
    // Fifteen significant digits show the value as sent without binary noise, for example 12.345
    // becomes "12,345".
    return QString::number(value, 'g', 15).replace(u'.', u',');
}

QString jour(const QDate &d)
{
    return formatDate(d);
}

// The invoice as the rules read it.
struct Facture
{
    const JsonValue &json;
    QDate debut;
    QDate fin;
    // Missing amounts count as 0.
    double ttc = 0;
    double acompte = 0;
    const JsonValue *prestations = nullptr; // the array, or nullptr
};

struct Prestation
{
    const JsonValue &json;
    QString nature;
    QString activite;
};

// A rule returns what is wrong, or nothing when the invoice keeps it.
struct RegleFacture
{
    const char *code;
    QString (*verifier)(const Facture &, const QDate &aujourdhui);
    // Points to one of the repair texts above, or nullptr when the program has no repair to
    // suggest.
    const QString *action;
};

struct RegleLigne
{
    const char *code;
    QString (*verifier)(const Prestation &);
    const QString *action;
};

bool periodeLisible(const Facture &f)
{
    return f.debut.isValid() && f.fin.isValid();
}

QString periode(const Facture &f)
{
    return u"du %1 au %2"_s.arg(jour(f.debut), jour(f.fin));
}

QString decimalesFacture(const Facture &f)
{
    QStringList trop;
    for (const char *name : {"mntFactureTTC", "mntFactureHT", "mntAcompte"}) {
        const std::optional<double> v = nombre(f.json, name);
        if (v && tropDeDecimales(*v, 2))
            trop << u"%1 (%2)"_s.arg(QString::fromLatin1(name), brut(*v));
    }
    if (trop.isEmpty())
        return {};
    return u"le montant %1 a plus de deux décimales"_s.arg(trop.join(u", "_s));
}

QString decimalesLigne(const Prestation &p)
{
    QStringList trop;
    for (const char *name : {"mntPrestationTTC", "mntPrestationHT", "mntPrestationTVA"}) {
        const std::optional<double> v = nombre(p.json, name);
        if (v && tropDeDecimales(*v, 2))
            trop << u"%1 (%2) a plus de deux décimales"_s.arg(QString::fromLatin1(name), brut(*v));
    }
    if (const std::optional<double> v = nombre(p.json, "mntUnitaireTTC"); v && tropDeDecimales(*v, 3))
        trop << u"mntUnitaireTTC (%1) a plus de trois décimales"_s.arg(brut(*v));
    return trop.isEmpty() ? QString() : u"le montant "_s + trop.join(u", le montant "_s);
}

// The unit amount travels with 3 decimals and the line's with 2: their rounding is all the gap
// allowed between the quantity times the unit amount and the line.
QString montantLigne(const Prestation &p)
{
    const std::optional<double> quantite = nombre(p.json, "quantite");
    const std::optional<double> unitaire = nombre(p.json, "mntUnitaireTTC");
    const std::optional<double> ligne = nombre(p.json, "mntPrestationTTC");
    if (!quantite || !unitaire || !ligne)
        return {};
    const double produit = *quantite * *unitaire;
    // Half a cent for the line plus half a tenth of a cent per unit: quantity 3 at 10.333 gives
    // 30.999 against 31.00, a gap of 0.001 within 0.005 + 0.0015, so no anomaly.
    const double tolerance = 0.005 + 0.0005 * std::fabs(*quantite) + 1e-9;
    if (std::fabs(produit - *ligne) <= tolerance)
        return {};
    return u"la quantité multipliée par le prix unitaire (%1 × %2 = %3) ne fait pas le montant de la ligne "
           u"(%4)"_s.arg(brut(*quantite), euros(*unitaire), euros(produit), euros(*ligne));
}

QString natureLigne(const Prestation &p)
{
    // "0" is treated like an absent code.
    if (p.nature.isEmpty() || p.nature == u"0"_s)
        return u"le code nature est absent : l'article n'est pas paramétré comme service à la personne"_s;
    // 270 is checked before the known-code list, which contains it, so it gets its own message.
    if (p.nature == u"270"_s)
        return u"le code nature 270 n'ouvre pas droit à l'avance immédiate"_s;
    if (!codeNatureConnu(p.nature))
        return u"le code nature « %1 » n'est pas un code de l'URSSAF"_s.arg(p.nature);
    return {};
}

// An activity code is its nature code, "A" and three digits: 60A001, 100A001.
bool activiteBienFormee(const QString &activite)
{
    const qsizetype a = activite.indexOf(u'A');
    // The "A" must be at index 2 or 3, after a two- or three-digit nature, with exactly three
    // characters after it: 60A001 has it at 2 and length 6; the nature part is not checked against
    // the known codes here.
    if (a < 2 || a > 3 || activite.size() != a + 4)
        return false;
    for (qsizetype i = 0; i < activite.size(); ++i)
        if (i != a && !activite.at(i).isDigit())
            return false;
    return true;
}

QString activiteLigne(const Prestation &p)
{
    // A missing activity code raises nothing here.
    if (p.activite.isEmpty() || activiteBienFormee(p.activite))
        return {};
    return u"le code activité « %1 » n'a pas la forme attendue (le code nature, « A », puis trois chiffres, "
           u"par exemple 60A001)"_s.arg(p.activite);
}

QString activiteNatureLigne(const Prestation &p)
{
    // Runs only when both codes are present and the activity is well formed, so one bad value is
    // reported once by the rule above.
    if (p.activite.isEmpty() || !activiteBienFormee(p.activite) || p.nature.isEmpty())
        return {};
    // Compares the digits before "A" with the nature code as text.
    if (p.activite.section(u'A', 0, 0) == p.nature)
        return {};
    return u"le code activité « %1 » ne correspond pas au code nature %2"_s.arg(p.activite, p.nature);
}

// The table. Its order is the order of the answer's errors, the first one being the service's
// "statut" for a refused invoice.
const RegleFacture reglesFacture[] = {
    {"ERR_FORMAT_VALEUR",
     [](const Facture &f, const QDate &) {
         // The later period rules all require a readable period, so an unreadable one is reported
         // only here.
         return periodeLisible(f) ? QString()
                                  : u"la période d'emploi n'a pas de date de début ou de fin valide"_s;
     },
     &kCorrigerPuisRafraichir},
    {"ERR_DATE_FIN_AVANT_DATE_DEB",
     [](const Facture &f, const QDate &) {
         return periodeLisible(f) && f.fin < f.debut
                    ? u"la fin de la période d'emploi (%1) précède son début (%2)"_s.arg(jour(f.fin),
                                                                                         jour(f.debut))
                    : QString();
     },
     &kCorrigerPuisRafraichir},
    {"ERR_DATE_FUTUR",
     [](const Facture &f, const QDate &aujourdhui) {
         // Either end after today breaks the rule, not only the end.
         return periodeLisible(f) && (f.debut > aujourdhui || f.fin > aujourdhui)
                    ? u"la période d'emploi (%1) finit après aujourd'hui (%2) : une prestation se demande "
                      u"une fois réalisée"_s.arg(periode(f), jour(aujourdhui))
                    : QString();
     },
     &kCorrigerPuisRafraichir},
    {"ERR_DATE_PAIEMENT_AVANT_EXP",
     [](const Facture &f, const QDate &) {
         return periodeLisible(f) && f.debut < ouvertureDispositif()
                    ? u"la période d'emploi commence le %1, avant l'ouverture de l'avance immédiate (%2)"_s
                          .arg(jour(f.debut), jour(ouvertureDispositif()))
                    : QString();
     },
     &kCorrigerPuisRafraichir},
    {"ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE",
     [](const Facture &f, const QDate &) {
         // The year is compared too, so the same month in two years is still two months.
         return periodeLisible(f) && (f.debut.year() != f.fin.year() || f.debut.month() != f.fin.month())
                    ? u"la période d'emploi (%1) couvre plusieurs mois : les prestations d'une facture "
                      u"doivent tenir dans un seul mois civil (établissez une facture par mois)"_s.arg(
                          periode(f))
                    : QString();
     },
     nullptr},
    {"ERR_FORMAT_VALEUR", [](const Facture &f, const QDate &) { return decimalesFacture(f); },
     &kCorrigerPuisRafraichir},
    {"ERR_MONTANT_ACOMPTE",
     [](const Facture &f, const QDate &) {
         // The small slack keeps an acompte equal to the total from failing on binary rounding.
         return f.acompte > f.ttc + 1e-9 ? u"l'acompte (%1) dépasse le montant de la facture (%2)"_s.arg(
                                               euros(f.acompte), euros(f.ttc))
                                         : QString();
     },
     &kCorrigerPuisRafraichir},
    {"ERR_NBRE_PREST_MAX",
     [](const Facture &f, const QDate &) {
         return f.prestations && f.prestations->size() > std::size_t(kPrestationsMax)
                    ? u"la facture compte %1 prestations et l'URSSAF en accepte %2 au plus : répartissez-les "
                      u"sur plusieurs factures"_s.arg(f.prestations->size())
                          .arg(kPrestationsMax)
                    : QString();
     },
     nullptr},
    {"ERR_TOTAL_PRESTATIONS",
     [](const Facture &f, const QDate &) {
         if (!f.prestations)
             return QString();
         double somme = 0;
         // Lines that are not objects or have no numeric amount add 0 to the sum.
         for (const JsonValue &p : *f.prestations)
             somme += nombre(p, "mntPrestationTTC").value_or(0);
         return std::fabs(somme - f.ttc) > kToleranceTotal + 1e-9
                    ? u"la somme des prestations (%1) diffère du montant de la facture (%2)"_s.arg(
                          euros(somme), euros(f.ttc))
                    : QString();
     },
     &kRafraichir},
};

// Line rules run in this order for each line, so a line's anomalies follow the same order.
const RegleLigne reglesLigne[] = {
    {"ERR_CODE_NATURE", natureLigne, &kCorrigerArticle},
    {"ERR_CODE_ACTIVITE", activiteLigne, &kCorrigerArticle},
    {"ERR_CODE_ACTIVITE_NATURE", activiteNatureLigne, &kCorrigerArticle},
    {"ERR_FORMAT_VALEUR", decimalesLigne, &kCorrigerPuisRafraichir},
    {"ERR_MNT_PREST_TTC", montantLigne, &kCorrigerPuisRafraichir},
};

} // namespace

QDate ouvertureDispositif()
{
    return QDate(2022, 6, 14);
}

bool codeNatureConnu(const QString &code)
{
    // Built once on first call; the match is exact on the text.
    static const QSet<QString> codes = {
        u"10"_s,  u"20"_s,  u"30"_s,  u"40"_s,  u"50"_s,  u"60"_s,  u"70"_s,  u"80"_s,  u"90"_s,
        u"100"_s, u"110"_s, u"120"_s, u"130"_s, u"140"_s, u"150"_s, u"160"_s, u"170"_s, u"180"_s,
        u"190"_s, u"200"_s, u"210"_s, u"220"_s, u"230"_s, u"240"_s, u"250"_s, u"260"_s, u"270"_s,
    };
    return codes.contains(code);
}

std::vector<Anomalie> ControlerFacture(const JsonValue &facture, const QDate &aujourdhui)
{
    std::vector<Anomalie> out;
    if (!facture.is_object())
        return out;
    const JsonValue *prestations = jsonMember(facture, "inputPrestations");
    // A missing or non-array prestations member gives nullptr, which makes the count and total
    // rules pass and skips all line rules.
    const Facture f{facture,
                    date(facture, "dateDebutEmploi"),
                    date(facture, "dateFinEmploi"),
                    nombre(facture, "mntFactureTTC").value_or(0),
                    nombre(facture, "mntAcompte").value_or(0),
                    prestations && prestations->is_array() ? prestations : nullptr};
    const QString numero = texte(facture, "numFactureTiers");
    for (const RegleFacture &r : reglesFacture)
        if (QString t = r.verifier(f, aujourdhui); !t.isEmpty())
            out.push_back({QString::fromLatin1(r.code), numero, 0, t, r.action ? *r.action : QString()});
    if (!f.prestations)
        return out;
    int rang = 0;
    for (const JsonValue &ligne : *f.prestations) {
        // The rank counts every element, skipped or not, so it is the line's 1-based position in
        // the array.
        ++rang;
        if (!ligne.is_object())
            continue;
        const Prestation p{ligne, texte(ligne, "codeNature"), texte(ligne, "codeActivite")};
        for (const RegleLigne &r : reglesLigne)
            if (QString t = r.verifier(p); !t.isEmpty())
                out.push_back(
                    {QString::fromLatin1(r.code), numero, rang, t, r.action ? *r.action : QString()});
    }
    return out;
}

std::vector<Anomalie> ControlerDemande(const JsonValue &factures, const QDate &aujourdhui)
{
    std::vector<Anomalie> out;
    // Anything but an array gives no anomaly at all.
    if (!factures.is_array())
        return out;
    for (const JsonValue &facture : factures) {
        std::vector<Anomalie> a = ControlerFacture(facture, aujourdhui);
        // Anomalies keep the invoices' order, then each invoice's rule order.
        out.insert(out.end(), std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()));
    }
    return out;
}

QString MessageAnomalies(const QString &entete, const std::vector<Anomalie> &anomalies)
{
    QStringList lignes{entete};
    QString factureCourante;
    bool premiere = true;
    for (const Anomalie &a : anomalies) {
        // A heading is written whenever the number changes from the previous anomaly; premiere
        // forces the first one even when that invoice has an empty number, which equals the empty
        // starting value.
        if (premiere || a.facture != factureCourante) {
            lignes << u"Facture N° %1 :"_s.arg(a.facture.isEmpty() ? u"(sans numéro)"_s : a.facture);
            factureCourante = a.facture;
            premiere = false;
        }
        const QString ou = a.ligne > 0 ? u"ligne %1 : "_s.arg(a.ligne) : QString();
        // Example: "- ligne 2 : le code nature est absent ... (ERR_CODE_NATURE)", followed by the
        // repair text when there is one and a final period.
        QString point = u"- "_s + ou + a.texte + u" ("_s + a.code + u')';
        if (!a.action.isEmpty())
            point += u" ; pour corriger : "_s + a.action;
        lignes << point + u'.';
    }
    return lignes.join(u'\n');
}

} // namespace velora::controle
