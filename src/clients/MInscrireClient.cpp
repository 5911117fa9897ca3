/*
 * Drives the form that records a client's SAP data in CLI_SAP: it loads or starts a record, reacts
 * to field edits with place lookups, checks everything before saving and writes the record back.
 * TMdInscrireClient keeps the edited values in m_record and the last stored state in m_stocke.
 * ouvrir must run first, because it loads the street lists and builds the record. While m_regles
 * is set, birth place names go through regleCommuneNaissance and reglePaysNaissance, which can
 * stop with SilentAbort after restoring the record. m_trouve spares repeated postal code lookups.
 * controler then enregistrer save the record, and ChoisirClientAInscrire picks the client
 * beforehand.
 */
#include "clients/MInscrireClient.h"

#include "base/Clock.h"
#include "base/UStdCom1.h"
#include "data/ControleTexte.h"
#include "data/MBaseFactDev.h"

#include <QRegularExpression>

#include <functional>

namespace velora {

using namespace Qt::StringLiterals;

namespace {

// Both lists are read into CodeLibelle pairs by liste, and controleListe checks typed codes
// against them.
const QString SqlTypesVoie = u"SELECT CODE, LIBELLE FROM SAP_REF_CODE_VOIES ORDER BY CODE"_s;
const QString SqlLettresVoie = u"SELECT CODE, LIBELLE FROM SAP_LETTRE_VOIE ORDER BY CODE"_s;
// The engine cannot compare a Windows-1252 column without accents: rows are narrowed in SQL and
// compared here; a ligature (Œ) makes the compared key one character longer than the stored name.
const QString SqlRechPaysInsee = u"SELECT COG, LIB_COG, SAISIE_COMMUNE FROM SAP_PAYS_INSEE"_s;
// The window runs from the key length minus two up to the key length. For example, "Lœuilly" gives
// the key "LOEUILLY" of 8 characters, so stored names of 6 to 8 characters are read and then
// compared by key.
const QString SqlRechCommuneInsee =
    u"SELECT CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT FROM SAP_COMMUNE WHERE "
    u"CHAR_LENGTH(TRIM(LIBELLE_COMMUNE)) BETWEEN :LONGUEUR_MIN AND :LONGUEUR_MAX"_s;
// codesPostaux uppercases the prefix before it is bound.
const QString SqlRechCP = u"SELECT CODE_POSTAL, VILLE, CODE_INSEE FROM CODE_POSTAUX WHERE CODE_POSTAL "
                          u"STARTING WITH :PREFIXE ORDER BY CODE_POSTAL, VILLE"_s;
const QString SqlRechVille = u"SELECT CODE_POSTAL, VILLE, CODE_INSEE FROM CODE_POSTAUX WHERE VILLE "
                             u"STARTING WITH :PREFIXE ORDER BY VILLE, CODE_POSTAL"_s;
// This is an exact pair lookup, and controler uses it to find the INSEE code of the address.
const QString SqlRechCP2 =
    u"SELECT CODE_INSEE FROM CODE_POSTAUX WHERE CODE_POSTAL = :CODE_POSTAL AND VILLE = :VILLE"_s;

// The CLI_SAP columns in the form's order.
const QStringList &Colonnes()
{
    // The list is built once, keeping only fields with stocke set. The same list drives loading in
    // ouvrir and the INSERT or UPDATE in enregistrer.
    static const QStringList colonnes = [] {
        QStringList l;
        for (const ChampInscription &c : ChampsFormulaireInscription())
            if (c.stocke)
                l << c.colonne;
        return l;
    }();
    return colonnes;
}

bool correspond(const QRegularExpression &re, const QString &text)
{
    return re.match(text).hasMatch();
}

std::vector<CodeLibelle> liste(db::Database &database, const QString &sql)
{
    std::vector<CodeLibelle> result;
    for (const db::Row &row : database.select(sql))
        result.push_back({row.text(u"CODE"_s).trimmed(), row.text(u"LIBELLE"_s)});
    return result;
}

std::vector<db::Row> lieuxCorrespondants(const std::vector<db::Row> &rows, const QString &colonne,
                                         const QString &nom)
{
    // Both sides go through CleLieu, so case, accents and surrounding blanks are ignored: "
    // saint-étienne" matches "SAINT-ETIENNE".
    const QString cle = CleLieu(nom);
    std::vector<db::Row> result;
    for (const db::Row &row : rows)
        if (CleLieu(row.text(colonne)) == cle)
            result.push_back(row);
    return result;
}

// Runs a change of the record; when a refusal stops it silently, the record goes back to what it was
// before, then `ensuite` runs (the refused field takes the focus again) and the stop goes on.
template <typename Changement>
void restaurerSurArret(db::Params &record, Changement &&changement, const std::function<void()> &ensuite = {})
{
    // The copy is taken before the change runs. The rethrow lets the caller's own handler still
    // see the stop.
    const db::Params avant = record;
    try {
        changement();
    } catch (const SilentAbort &) {
        record = avant;
        if (ensuite)
            ensuite();
        throw;
    }
}

} // namespace

InscrireClientVue::~InscrireClientVue() = default;

// The default view offers no choice, so homonymous communes end in a refusal.
std::optional<CommuneNaissance> InscrireClientVue::choisirCommuneNaissance(const QString &)
{
    return std::nullopt;
}

std::optional<PaysNaissance> InscrireClientVue::choisirPaysNaissance(const QString &)
{
    return std::nullopt;
}

QString SansAccents(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // NFD splits "é" into "e" plus a combining acute, which is a non-spacing mark and is dropped.
    // Ligatures and ß do not decompose, so they are spelled out by hand: "Cœur" becomes "Coeur".
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        switch (c.unicode()) {
        case u'œ':
            out += u"oe"_s;
            break;
        case u'Œ':
            out += u"OE"_s;
            break;
        case u'æ':
            out += u"ae"_s;
            break;
        case u'Æ':
            out += u"AE"_s;
            break;
        case u'ß':
            out += u"ss"_s;
            break;
        default:
            if (c.category() != QChar::Mark_NonSpacing)
                out += c;
        }
    }
    return out;
}

QString CleLieu(const QString &text)
{
    // This is the key used for every comparison of place names.
    return SansAccents(text).trimmed().toUpper();
}

QString SansBlancs(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

const std::vector<ChampInscription> &ChampsInscription()
{
    // Only stored, typed fields with a positive width are kept. champ() searches this list, so it
    // returns nullptr for any other column.
    static const std::vector<ChampInscription> champs = [] {
        std::vector<ChampInscription> l;
        for (const ChampInscription &c : ChampsFormulaireInscription())
            if (c.stocke && c.saisi && c.largeur > 0)
                l.push_back(c);
        return l;
    }();
    return champs;
}

namespace {

const ChampInscription *champ(const QString &colonne)
{
    for (const ChampInscription &c : ChampsInscription())
        if (c.colonne == colonne)
            return &c;
    return nullptr;
}

} // namespace

// --- Rules ----------------------------------------------------------------------------------------

bool RegleNom(const QString &text)
{
    // A name must start and end with an ASCII letter, with only letters, apostrophes, spaces or
    // hyphens between. "O'Neil" passes, while "A" and "Zoé" fail.
    static const QRegularExpression re(u"^[A-Za-z][A-Za-z' -]*[A-Za-z]$"_s);
    return correspond(re, text);
}

bool RegleTelephone(const QString &text)
{
    // The number must be 0 or +33, then 6 or 7, then eight digits: "0612345678" and "+33712345678"
    // pass. Blanks are removed before this check.
    static const QRegularExpression re(u"^(0|\\+33)[67][0-9]{8}$"_s);
    return correspond(re, text);
}

bool RegleMail(const QString &text)
{
    // The final part after the last separator must be 2 to 4 letters.
    static const QRegularExpression re(
        u"^[A-Za-z0-9]+([._-][A-Za-z0-9]+)*@([A-Za-z0-9]+[._-])+[A-Za-z]{2,4}$"_s);
    return correspond(re, text);
}

bool IbanCleValide(const QString &iban)
{
    if (iban.size() < 5)
        return false;
    // ISO 13616: the first four characters go to the end, letters become 10..35, the number mod 97
    // is 1. Computed digit by digit since the number has up to 70 digits.
    const QString reordonne = iban.mid(4) + iban.left(4);
    int reste = 0;
    for (const QChar c : reordonne) {
        int valeur;
        if (c >= u'0' && c <= u'9')
            valeur = c.unicode() - u'0';
        else if (c.toUpper() >= u'A' && c.toUpper() <= u'Z')
            valeur = c.toUpper().unicode() - u'A' + 10;
        else
            return false;
        // A letter is worth two digits, so the remainder is shifted by 100, and a digit shifts it
        // by 10. The remainder stays below 97, so nothing overflows.
        reste = (valeur >= 10 ? reste * 100 + valeur : reste * 10 + valeur) % 97;
    }
    return reste == 1;
}

bool RegleIBAN(const QString &text)
{
    // Country letters, two check digits, four alphanumerics, seven digits and up to sixteen more
    // give 15 to 31 characters. The check key is tested only after the shape matches.
    static const QRegularExpression re(u"^[A-Za-z]{2}[0-9]{2}[A-Za-z0-9]{4}[0-9]{7}[A-Za-z0-9]{0,16}$"_s);
    const QString iban = text.trimmed();
    return correspond(re, iban) && IbanCleValide(iban);
}

bool RegleBIC(const QString &text)
{
    // A BIC has 8 or 11 characters: six letters, two alphanumerics and an optional block of three.
    static const QRegularExpression re(u"^[a-zA-Z]{6}[0-9a-zA-Z]{2}([0-9a-zA-Z]{3})?$"_s);
    return correspond(re, text.trimmed());
}

// --- Record ---------------------------------------------------------------------------------------

TMdInscrireClient::TMdInscrireClient(TMdBaseFactDev &data) : m_data(data), m_ui(data.ui()) {}

void TMdInscrireClient::nouveau()
{
    // Every stored column starts empty before the defaults are set. CIVILITE -1 is refused by
    // controler until 1 or 2 is chosen. The date starts invalid. The birth country starts as code
    // 99100, named FRANCE.
    m_record.clear();
    for (const QString &colonne : Colonnes())
        m_record.insert(colonne, QString());
    m_record[u"CLI_CODE"_s] = m_cliCode;
    m_record[u"ACTIF"_s] = u"T"_s;
    m_record[u"CIVILITE"_s] = -1;
    m_record[u"DATENAISSANCE"_s] = QDate();
    m_record[u"CODEPAYSNAISSANCE"_s] = u"99100"_s;
    m_record[u"LIBPAYSNAISSANCE"_s] = u"FRANCE"_s;
    m_record[u"FORCER_CP"_s] = u"F"_s;
    m_nouveau = true;
}

void TMdInscrireClient::ouvrir(const QString &cliCode)
{
    ReglesDetachees detachees(*this);
    m_cliCode = cliCode;
    db::Database &database = m_data.db();
    m_typesVoie = liste(database, SqlTypesVoie);
    m_lettresVoie = liste(database, SqlLettresVoie);

    // Commune entry stays enabled unless the stored country's SAISIE_COMMUNE is something other
    // than "T".
    m_communeActive = true;
    m_trouve = false;
    if (const auto row = m_data.QrCliSAP(cliCode)) {
        m_record.clear();
        // CIVILITE is read as an integer and the date as a date. Every other column is trimmed, so
        // padding counts neither against widths nor in comparisons.
        for (const QString &colonne : Colonnes()) {
            if (colonne == u"CIVILITE")
                m_record.insert(colonne, row->integer(colonne));
            else if (colonne == u"DATENAISSANCE")
                m_record.insert(colonne, row->date(colonne));
            else
                m_record.insert(colonne, row->text(colonne).trimmed());
        }
        m_nouveau = false;
        if (const auto pays = m_data.QrRechPaysNaiss(texte(u"CODEPAYSNAISSANCE"_s)))
            m_communeActive = pays->text(u"SAISIE_COMMUNE"_s) == u"T";
    } else {
        nouveau();
    }
    // m_stocke is the baseline for annuler and for the unchanged-city test in sortieVille.
    m_stocke = m_record;
    // The view is told even when nothing changed, so its label and state match the record.
    setCommuneActive(m_communeActive);
}

void TMdInscrireClient::annuler()
{
    m_record = m_stocke;
    // Clearing the flag makes the next exit from the postal code run its lookup again.
    m_trouve = false;
}

QString TMdInscrireClient::libelleCommuneNaissance() const
{
    return (m_communeActive ? inscription::LibelleCommuneNaissObligatoire : inscription::LibelleCommuneNaiss)
        .toString();
}

void TMdInscrireClient::focus(const QString &controle)
{
    if (m_vue)
        m_vue->focusSur(controle);
}

void TMdInscrireClient::setCommuneActive(bool active)
{
    m_communeActive = active;
    if (m_vue)
        m_vue->communeNaissanceActive(active, libelleCommuneNaissance());
}

QString TMdInscrireClient::ajuster(const QString &colonne, const QString &valeur)
{
    // "06 12 34 56 78" has 14 characters, but once its blanks are removed it has 10, which is then
    // checked against the width.
    QString text = colonne == u"TELEPHONEPORTABLE" ? SansBlancs(valeur) : valeur;
    const ChampInscription *c = champ(colonne);
    // Columns outside ChampsInscription, and texts that fit, go through unchanged.
    if (!c || text.size() <= c->largeur)
        return text;
    // Never sent longer than it is stored.
    text.truncate(c->largeur);
    // The message is given the field label, the width and the cut text.
    MessageDlgInfo(m_ui,
                   inscription::TexteCoupe.toString().arg(c->libelle, QString::number(c->largeur), text));
    return text;
}

void TMdInscrireClient::setValeur(const QString &colonne, const QVariant &valeur)
{
    // Only strings are adjusted. Dates and integers pass as they are.
    const QVariant v =
        valeur.typeId() == QMetaType::QString ? QVariant(ajuster(colonne, valeur.toString())) : valeur;
    // While rules are on, birth commune and country names are resolved against the reference
    // instead of being stored directly.
    if (m_regles && colonne == u"LIBELLECOMMUNENAISSANCE") {
        regleCommuneNaissance(v.toString(), false);
        return;
    }
    if (m_regles && colonne == u"LIBPAYSNAISSANCE") {
        reglePaysNaissance(v.toString());
        return;
    }
    m_record[colonne] = v;
}

void TMdInscrireClient::regleCommuneNaissance(const QString &nom, bool choisie)
{
    const auto vider = [this] {
        m_record[u"CODECOMMUNENAISSANCE"_s] = QString();
        m_record[u"DEPARTEMENTNAISSANCE"_s] = QString();
    };
    // A blank name clears the codes too.
    if (nom.trimmed().isEmpty()) {
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = nom;
        vider();
        return;
    }
    // A commune chosen from the list already had its codes set by choisirCommuneNaissance, so only
    // the name is stored.
    if (choisie) {
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = nom;
        return;
    }
    // Only a commune picked from the list brings its codes; a typed name earns them again.
    const qsizetype longueur = CleLieu(nom).size();
    const auto rows =
        lieuxCorrespondants(m_data.db().select(SqlRechCommuneInsee, {{u"LONGUEUR_MIN"_s, int(longueur) - 2},
                                                                     {u"LONGUEUR_MAX"_s, int(longueur)}}),
                            u"LIBELLE_COMMUNE"_s, nom);
    if (rows.empty()) {
        MessageDlgErreur(m_ui, inscription::CommuneInconnue.toString());
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = QString();
        vider();
        // With a view, the focus goes back to the field and the stop aborts the edit. Without a
        // view, the call returns with the fields cleared.
        if (m_vue) {
            focus(u"EdSAPCommuneNaiss"_s);
            throw SilentAbort{};
        }
        return;
    }
    if (rows.size() == 1) {
        // The reference's spelling is the one URSSAF knows.
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = rows.front().text(u"LIBELLE_COMMUNE"_s).trimmed();
        m_record[u"CODECOMMUNENAISSANCE"_s] = rows.front().text(u"CODE_COMMUNE"_s).trimmed();
        m_record[u"DEPARTEMENTNAISSANCE"_s] = rows.front().text(u"CODE_DEPARTEMENT"_s).trimmed();
        return;
    }
    // Homonyms: the user tells which one from the list; without a choice the codes come back.
    restaurerSurArret(
        m_record,
        [&] {
            vider();
            if (m_vue) {
                if (const auto c = m_vue->choisirCommuneNaissance(CleLieu(nom))) {
                    m_record[u"LIBELLECOMMUNENAISSANCE"_s] = c->libelle;
                    m_record[u"CODECOMMUNENAISSANCE"_s] = c->codeCommune;
                    m_record[u"DEPARTEMENTNAISSANCE"_s] = c->departement;
                    return;
                }
            }
            MessageDlgErreur(m_ui, inscription::CommunesHomonymes.toString());
            throw SilentAbort{};
        },
        [this] { focus(u"EdSAPCommuneNaiss"_s); });
}

void TMdInscrireClient::reglePaysNaissance(const QString &nom, const QString &cogChoisi)
{
    // An empty name is stored as is, and the country code is left untouched.
    if (nom.isEmpty()) {
        m_record[u"LIBPAYSNAISSANCE"_s] = nom;
        return;
    }
    // Every country is read, and the matches are found by key.
    const auto rows = lieuxCorrespondants(m_data.db().select(SqlRechPaysInsee), u"LIB_COG"_s, nom);
    QString cog, libelle, saisieCommune;
    if (rows.empty()) {
        MessageDlgErreur(m_ui, inscription::PaysInconnu.toString());
        m_record[u"LIBPAYSNAISSANCE"_s] = QString();
        return;
    }
    if (rows.size() > 1) {
        std::optional<PaysNaissance> p;
        // A code passed by choisirPaysNaissance settles homonyms without asking the view.
        for (const db::Row &row : rows)
            if (!cogChoisi.isEmpty() && row.text(u"COG"_s).trimmed() == cogChoisi)
                p = PaysNaissance{cogChoisi, row.text(u"LIB_COG"_s).trimmed()};
        if (!p && m_vue)
            p = m_vue->choisirPaysNaissance(CleLieu(nom));
        if (!p) {
            MessageDlgErreur(m_ui, inscription::PaysHomonymes.toString());
            focus(u"EdSAPPaysNaiss"_s);
            throw SilentAbort{};
        }
        cog = p->cog;
        libelle = p->libelle;
        // SAISIE_COMMUNE is taken from the row whose code was chosen.
        for (const db::Row &row : rows)
            if (row.text(u"COG"_s).trimmed() == cog)
                saisieCommune = row.text(u"SAISIE_COMMUNE"_s);
    } else {
        cog = rows.front().text(u"COG"_s).trimmed();
        libelle = rows.front().text(u"LIB_COG"_s).trimmed();
        saisieCommune = rows.front().text(u"SAISIE_COMMUNE"_s);
    }
    m_record[u"LIBPAYSNAISSANCE"_s] = libelle;
    m_record[u"CODEPAYSNAISSANCE"_s] = cog;
    // Any value other than "T" disables commune entry. regleCommuneNaissance with an empty name
    // then clears the commune name and its codes.
    if (saisieCommune != u"T") {
        setCommuneActive(false);
        m_record[u"CODECOMMUNENAISSANCE"_s] = QString();
        regleCommuneNaissance(QString(), true);
    } else {
        // The country requires a commune, so the focus moves to the commune field.
        setCommuneActive(true);
        focus(u"EdSAPCommuneNaiss"_s);
    }
}

void TMdInscrireClient::choisirPaysNaissance(const QString &cog, const QString &libelle)
{
    // The code is set first. If resolving the name stops, restaurerSurArret reverts the code as
    // well.
    restaurerSurArret(m_record, [&] {
        m_record[u"CODEPAYSNAISSANCE"_s] = cog;
        if (m_regles)
            reglePaysNaissance(libelle, cog);
        else
            m_record[u"LIBPAYSNAISSANCE"_s] = libelle;
    });
}

void TMdInscrireClient::choisirCommuneNaissance(const QString &codeCommune, const QString &libelle,
                                                const QString &departement)
{
    restaurerSurArret(m_record, [&] {
        // The codes are set before regleCommuneNaissance(…, true), which stores only the name.
        m_record[u"CODECOMMUNENAISSANCE"_s] = codeCommune;
        m_record[u"DEPARTEMENTNAISSANCE"_s] = departement;
        if (m_regles)
            regleCommuneNaissance(libelle, true);
        else
            m_record[u"LIBELLECOMMUNENAISSANCE"_s] = libelle;
    });
}

void TMdInscrireClient::affecterCommuneNaissance(const QString &departement, const QString &codeCommune,
                                                 const QString &libelle)
{
    // The values come from a freshly added commune and are stored without the reference lookup.
    ReglesDetachees detachees(*this);
    m_record[u"DEPARTEMENTNAISSANCE"_s] = departement;
    m_record[u"CODECOMMUNENAISSANCE"_s] = codeCommune;
    m_record[u"LIBELLECOMMUNENAISSANCE"_s] = libelle;
}

// --- Street lists ---------------------------------------------------------------------------------

bool TMdInscrireClient::controleListe(const std::vector<CodeLibelle> &liste, const QString &colonne,
                                      const QString &champ, const QString &text)
{
    // An empty value is allowed and stored empty.
    if (text.isEmpty()) {
        m_record[colonne] = QString();
        return true;
    }
    for (const CodeLibelle &ligne : liste) {
        // The match is exact, so case and blanks count.
        if (ligne.code == text) {
            m_record[colonne] = text;
            return true;
        }
    }
    // On refusal the column keeps its previous value, and the message is shown on the given
    // control.
    m_ui.balloon(champ, inscription::ValeurHorsListe.toString());
    return false;
}

bool TMdInscrireClient::sortieTypeVoie(const QString &text)
{
    return controleListe(m_typesVoie, u"CODETYPEVOIE"_s, u"EdSAPTypeVoie"_s, text);
}

bool TMdInscrireClient::sortieLettreVoie(const QString &text)
{
    return controleListe(m_lettresVoie, u"LETTREVOIE"_s, u"EdSAPLettreVoie"_s, text);
}

// --- Address --------------------------------------------------------------------------------------

void TMdInscrireClient::setForcerCP(bool forcer)
{
    m_record[u"FORCER_CP"_s] = forcer ? u"T"_s : u"F"_s;
}

void TMdInscrireClient::saisieCodePostal(const QString &text)
{
    m_record[u"CODEPOSTAL"_s] = ajuster(u"CODEPOSTAL"_s, text);
    // Any edit invalidates the previous lookup.
    m_trouve = false;
}

void TMdInscrireClient::saisieVille(const QString &text)
{
    m_record[u"LIBELLECOMMUNE"_s] = ajuster(u"LIBELLECOMMUNE"_s, text);
    m_trouve = false;
}

std::vector<LigneCodePostal> TMdInscrireClient::codesPostaux(const QString &sql, const QString &prefixe)
{
    std::vector<LigneCodePostal> lignes;
    // The prefix is uppercased before it is bound.
    for (const db::Row &row : m_data.db().select(sql, {{u"PREFIXE"_s, prefixe.toUpper()}}))
        lignes.push_back({row.text(u"CODE_POSTAL"_s).trimmed(), row.text(u"VILLE"_s).trimmed(),
                          row.text(u"CODE_INSEE"_s).trimmed()});
    return lignes;
}

ResultatRecherche TMdInscrireClient::sortieCodePostal()
{
    ResultatRecherche result;
    // A forced postal code, or one already found, skips the query. The result then only reports
    // the current state.
    if (forcerCP() || m_trouve) {
        result.issue = m_trouve ? ResultatRecherche::Un : ResultatRecherche::Aucun;
        return result;
    }
    auto lignes = codesPostaux(SqlRechCP, texte(u"CODEPOSTAL"_s));
    // No match clears the city and its INSEE code.
    if (lignes.empty()) {
        m_record[u"LIBELLECOMMUNE"_s] = QString();
        m_record[u"CODECOMMUNE"_s] = QString();
        m_trouve = false;
        result.issue = ResultatRecherche::Aucun;
    } else if (lignes.size() == 1) {
        m_record[u"CODEPOSTAL"_s] = lignes.front().codePostal;
        m_record[u"CODECOMMUNE"_s] = lignes.front().codeInsee;
        m_record[u"LIBELLECOMMUNE"_s] = lignes.front().ville;
        m_trouve = true;
        result.issue = ResultatRecherche::Un;
    } else {
        m_trouve = false;
        result.issue = ResultatRecherche::Plusieurs;
        result.lignes = std::move(lignes);
    }
    return result;
}

ResultatRecherche TMdInscrireClient::sortieVille()
{
    ResultatRecherche result;
    const QString ville = texte(u"LIBELLECOMMUNE"_s);
    // A city equal to the stored one is not looked up again, so reopening an existing record asks
    // nothing.
    if (forcerCP() || m_trouve || ville == m_stocke.value(u"LIBELLECOMMUNE"_s).toString()) {
        result.issue = m_trouve ? ResultatRecherche::Un : ResultatRecherche::Aucun;
        return result;
    }
    auto lignes = codesPostaux(SqlRechVille, ville);
    if (lignes.empty()) {
        m_trouve = false;
        result.issue = ResultatRecherche::Aucun;
        // The focus goes back to the city unless the user confirms the typed city.
        result.refocus = !MessageDlgInfoAsk(m_ui, inscription::AucunCodePostal.toString(),
                                            inscription::ConfirmezSaisie.toString());
    } else if (lignes.size() == 1) {
        // The typed commune stays as typed.
        m_record[u"CODEPOSTAL"_s] = lignes.front().codePostal;
        m_record[u"CODECOMMUNE"_s] = lignes.front().codeInsee;
        m_trouve = true;
        result.issue = ResultatRecherche::Un;
    } else {
        m_trouve = false;
        result.issue = ResultatRecherche::Plusieurs;
        result.lignes = std::move(lignes);
    }
    return result;
}

void TMdInscrireClient::choixVille(const LigneCodePostal &ligne)
{
    m_record[u"LIBELLECOMMUNE"_s] = ligne.ville;
    m_record[u"CODEPOSTAL"_s] = ligne.codePostal;
    m_record[u"CODECOMMUNE"_s] = ligne.codeInsee;
    m_trouve = true;
}

void TMdInscrireClient::choixCodePostal(const LigneCodePostal &ligne)
{
    m_record[u"CODEPOSTAL"_s] = ligne.codePostal;
    m_record[u"LIBELLECOMMUNE"_s] = ligne.ville;
    m_record[u"CODECOMMUNE"_s] = ligne.codeInsee;
    m_trouve = true;
}

// --- Save -----------------------------------------------------------------------------------------

bool TMdInscrireClient::requis(const QString &colonne)
{
    QString text = texte(colonne);
    const ChampInscription *c = champ(colonne);
    // When the field is not refused, true is returned without writing the text back. It is written
    // back only on refusal.
    if (!ErreurChampAlphaNonRenseigne(m_ui, c ? c->libelle : colonne, text))
        return true;
    m_record[colonne] = text;
    return false;
}

std::optional<RefusSaisie> TMdInscrireClient::controleNom(int controle, const QString &colonne,
                                                          QStringView message)
{
    const QString nom = texte(colonne).trimmed();
    if (RegleNom(nom))
        return std::nullopt;
    const ChampInscription *c = champ(colonne);
    const QString sansAccents = SansAccents(nom);
    // A name the host application stored with its accents: offered without them rather than refused
    // with a message that would not say why.
    if (sansAccents != nom && RegleNom(sansAccents)) {
        // A yes stores the unaccented spelling. A no refuses the field so the user can correct it.
        if (MessageDlgInfoAsk(m_ui, inscription::NomAvecAccents.toString().arg(c->libelle, nom),
                              inscription::NomSansAccents.toString().arg(sansAccents),
                              inscription::PrendreSansAccents.toString(),
                              inscription::CorrigerMoiMeme.toString())) {
            m_record[colonne] = sansAccents;
            return std::nullopt;
        }
        return RefusSaisie{controle, c->controle};
    }
    MessageDlgErreur(m_ui, message.toString());
    return RefusSaisie{controle, c->controle};
}

std::optional<RefusSaisie> TMdInscrireClient::controler(const QString &confirmationMail,
                                                        const DonneesBancaires &saisie)
{
    using namespace inscription;
    const auto erreur = [this](int controle, QStringView message, const QString &champ) {
        MessageDlgErreur(m_ui, message.toString());
        return RefusSaisie{controle, champ};
    };
    const auto vide = [this](const QString &colonne) { return texte(colonne).trimmed().isEmpty(); };
    // IBAN and mobile number are typed as printed, in groups.
    const DonneesBancaires banque{SansBlancs(saisie.iban), saisie.bic, saisie.titulaire};
    m_record[u"TELEPHONEPORTABLE"_s] = SansBlancs(texte(u"TELEPHONEPORTABLE"_s));

    // Whatever the database cannot hold as typed is refused before anything else.
    for (const ChampInscription &c : ChampsInscription())
        if (const auto message = TexteNonEnregistrable(c.libelle, texte(c.colonne)))
            return erreur(0, *message, c.controle);
    // These four values live outside the record, so they are checked with their own form labels.
    for (const auto &[cle, text] :
         {std::pair{u"CONFIRMER_MAIL"_s, confirmationMail}, std::pair{u"IBAN"_s, banque.iban},
          std::pair{u"BIC"_s, banque.bic}, std::pair{u"TITULAIRE"_s, banque.titulaire}}) {
        const ChampInscription *c = ChampFormulaireInscription(cle);
        if (const auto message = TexteNonEnregistrable(c->libelle, text))
            return erreur(0, *message, c->controle);
    }

    // The street lists are checked again at save, since their exit checks may not have run.
    if (!sortieTypeVoie(texte(u"CODETYPEVOIE"_s)))
        return RefusSaisie{1, u"EdSAPTypeVoie"_s};
    if (!sortieLettreVoie(texte(u"LETTREVOIE"_s)))
        return RefusSaisie{1, u"EdSAPLettreVoie"_s};

    m_record[u"ACTIF"_s] = u"T"_s;
    // Only 1 and 2 are accepted, so the -1 set by nouveau is refused.
    if (civilite() != 1 && civilite() != 2)
        return erreur(2, CiviliteObligatoire, u"RbCliCiv1"_s);

    if (!requis(u"NOMNAISSANCE"_s))
        return RefusSaisie{3, u"EdSAPNomNaiss"_s};
    if (auto refus = controleNom(4, u"NOMNAISSANCE"_s, NomNaissanceIncorrect))
        return refus;
    if (!requis(u"NOMUSAGE"_s))
        return RefusSaisie{5, u"EdSAPNomUsage"_s};
    if (auto refus = controleNom(6, u"NOMUSAGE"_s, NomUsageIncorrect))
        return refus;
    if (!requis(u"PRENOMS"_s))
        return RefusSaisie{7, u"EdSAPPrenoms"_s};
    if (auto refus = controleNom(8, u"PRENOMS"_s, PrenomIncorrect))
        return refus;
    if (!dateNaissance().isValid())
        return erreur(9, DateNaissanceObligatoire, u"EdSAPDateNaiss"_s);
    // Dates before 1900-01-01 or after today are refused.
    if (dateNaissance() < QDate(1900, 1, 1) || dateNaissance() > m_data.clock().today())
        return erreur(9, DateNaissanceHorsLimites, u"EdSAPDateNaiss"_s);
    if (!requis(u"CODEPAYSNAISSANCE"_s))
        return RefusSaisie{10, u"EdSAPPaysNaiss"_s};
    // The commune is required only while commune entry is active, and then its name, code and
    // département must all be filled.
    if (m_communeActive && (vide(u"LIBELLECOMMUNENAISSANCE"_s) || vide(u"CODECOMMUNENAISSANCE"_s) ||
                            vide(u"DEPARTEMENTNAISSANCE"_s)))
        return erreur(10, CommuneNaissanceObligatoire, u"EdSAPCommuneNaiss"_s);
    if (!requis(u"TELEPHONEPORTABLE"_s))
        return RefusSaisie{11, u"EdSAPTelPort"_s};
    if (!RegleTelephone(texte(u"TELEPHONEPORTABLE"_s)))
        return erreur(12, TelephoneIncorrect, u"EdSAPTelPort"_s);
    if (!requis(u"ADRESSEMAIL"_s))
        return RefusSaisie{13, u"EdSAPMail"_s};
    if (!RegleMail(texte(u"ADRESSEMAIL"_s)))
        return erreur(14, MailIncorrect, u"EdSAPMail"_s);
    if (confirmationMail.trimmed().isEmpty())
        return erreur(15, MailAConfirmer, u"EdConfirmerMail"_s);
    // The comparison is exact, so case and blanks count.
    if (confirmationMail != texte(u"ADRESSEMAIL"_s))
        return erreur(16, MailsDifferents, u"EdSAPMail"_s);

    const QString numero = texte(u"NUMEROVOIE"_s).trimmed();
    static const QRegularExpression zeros(u"^0+$"_s), chiffres(u"^[0-9]*$"_s);
    // "000" is refused and "12B" is refused, while "12" passes. An empty number passes both tests.
    if (correspond(zeros, numero))
        return erreur(17, NumeroVoieZero, u"EdSAPNumVoie"_s);
    if (!correspond(chiffres, numero))
        return erreur(17, NumeroVoieChiffres, u"EdSAPNumVoie"_s);
    // A street letter needs a number, a number needs a street name, and at least one of the
    // street, lieu-dit or complement must be given.
    if (!vide(u"LETTREVOIE"_s) && numero.isEmpty())
        return erreur(18, NumeroVoieObligatoire, u"EdSAPNumVoie"_s);
    if (!numero.isEmpty() && vide(u"LIBELLEVOIE"_s))
        return erreur(19, LibelleVoieObligatoire, u"EdSAPLibelleVoie"_s);
    if (vide(u"LIBELLEVOIE"_s) && vide(u"LIEUDIT"_s) && vide(u"COMPLEMENT"_s))
        return erreur(20, AdresseIncomplete, u"EdSAPLibelleVoie"_s);
    if (!requis(u"CODEPOSTAL"_s))
        return RefusSaisie{21, u"EdCodePostal"_s};
    static const QRegularExpression codePostal(u"^[0-9]{5}$"_s);
    if (!correspond(codePostal, texte(u"CODEPOSTAL"_s).trimmed()))
        return erreur(21, CodePostalIncorrect, u"EdCodePostal"_s);
    if (!requis(u"LIBELLECOMMUNE"_s))
        return RefusSaisie{22, u"EdVille"_s};
    // Even a forced postal code and commune must exist as a pair: URSSAF needs the INSEE code.
    const auto insee = m_data.db().selectOne(
        SqlRechCP2, {{u"CODE_POSTAL"_s, texte(u"CODEPOSTAL"_s)}, {u"VILLE"_s, texte(u"LIBELLECOMMUNE"_s)}});
    if (!insee)
        return erreur(23, CodeInseeAdresseIntrouvable, u"EdCodePostal"_s);
    m_record[u"CODECOMMUNE"_s] = insee->text(u"CODE_INSEE"_s).trimmed();

    // The bank checks come last, on the IBAN stripped of its blanks.
    if (banque.iban.trimmed().isEmpty())
        return erreur(24, IbanObligatoire, u"EdSAPIBAN"_s);
    if (!RegleIBAN(banque.iban))
        return erreur(25, IbanIncorrect, u"EdSAPIBAN"_s);
    if (banque.bic.trimmed().isEmpty())
        return erreur(26, BicObligatoire, u"EdSAPBIC"_s);
    if (!RegleBIC(banque.bic))
        return erreur(27, BicIncorrect, u"EdSAPBIC"_s);
    if (banque.titulaire.trimmed().isEmpty())
        return erreur(28, TitulaireObligatoire, u"EdSAPTitulaire"_s);
    return std::nullopt;
}

void TMdInscrireClient::enregistrer()
{
    db::Params values = m_record;
    // The opened client code overrides whatever the record holds.
    values[u"CLI_CODE"_s] = m_cliCode;
    QStringList colonnes, parametres, affectations;
    // Columns and parameters are built in the same order. CLI_CODE stays out of the SET list
    // because it is the WHERE key.
    for (const QString &colonne : Colonnes()) {
        colonnes << colonne;
        parametres << u":"_s + colonne;
        if (colonne != u"CLI_CODE")
            affectations << colonne + u" = :"_s + colonne;
    }
    db::Transaction tr(m_data.db());
    if (m_nouveau)
        tr.execute(u"INSERT INTO CLI_SAP ("_s + colonnes.join(u", "_s) + u") VALUES ("_s +
                       parametres.join(u", "_s) + u")"_s,
                   values);
    else
        tr.execute(u"UPDATE CLI_SAP SET "_s + affectations.join(u", "_s) + u" WHERE CLI_CODE = :CLI_CODE"_s,
                   values);
    tr.commit();
    // After the commit, a second save updates instead of inserting, and the baseline moves to the
    // saved values.
    m_nouveau = false;
    m_stocke = m_record;
}

// --- Choosing the client --------------------------------------------------------------------------

std::optional<ClientChoisi> ChoisirClientAInscrire(TMdBaseFactDev &data, UserInterfacePort &ui,
                                                   const std::optional<QString> &code)
{
    using namespace inscription;
    // With no clients at all, there is nothing to pick.
    if (data.QrClient().empty()) {
        MessageDlgErreur(ui, AucunClient.toString());
        return std::nullopt;
    }
    ClientChoisi choix;
    // A given code skips the picker. Otherwise a cancelled pick ends the choice.
    if (code) {
        choix.code = *code;
    } else {
        const auto picked = ui.selectClient(RegleChoixClient::NonInscrits);
        if (!picked)
            return std::nullopt;
        choix = *picked;
    }
    // A client that already has a URSSAF id is refused.
    if (const auto sap = data.QrCliSAP(choix.code);
        sap && !sap->text(u"ID_CLIENT_URSSAF"_s).trimmed().isEmpty()) {
        MessageDlgErreur(ui, DejaInscrit.toString());
        return std::nullopt;
    }
    const auto client = data.QrRechClient(choix.code);
    if (!client) {
        MessageDlgErreur(ui, ClientInconnu.toString().arg(choix.code));
        return std::nullopt;
    }
    choix.raisoc = client->text(u"CLI_RAISOC"_s);
    // The client's name is appended to the question, and a no ends the choice with a notice.
    if (!MessageDlgInfoAsk(ui, ConfirmezInscription.toString() + choix.raisoc + u" ?"_s)) {
        MessageDlgInfo(ui, InscriptionAbandonnee.toString());
        return std::nullopt;
    }
    return choix;
}

} // namespace velora
