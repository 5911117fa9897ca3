#include "clients/MInscrireClient.h"

#include "base/UStdCom1.h"
#include "data/MBaseFactDev.h"

#include <QRegularExpression>

namespace velora {

using namespace Qt::StringLiterals;

namespace {

const QString SqlTypesVoie = u"SELECT CODE, LIBELLE FROM SAP_REF_CODE_VOIES ORDER BY CODE"_s;
const QString SqlLettresVoie = u"SELECT CODE, LIBELLE FROM SAP_LETTRE_VOIE ORDER BY CODE"_s;
const QString SqlRechPaysInsee =
    u"SELECT COG, LIB_COG, SAISIE_COMMUNE FROM SAP_PAYS_INSEE WHERE LIB_COG = :LIB_COG"_s;
const QString SqlRechCommuneInsee = u"SELECT CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT FROM "
                                    u"SAP_COMMUNE WHERE LIBELLE_COMMUNE = :LIBELLE_COMMUNE"_s;
const QString SqlRechCP = u"SELECT CODE_POSTAL, VILLE, CODE_INSEE FROM CODE_POSTAUX WHERE CODE_POSTAL "
                          u"STARTING WITH :PREFIXE ORDER BY CODE_POSTAL, VILLE"_s;
const QString SqlRechVille = u"SELECT CODE_POSTAL, VILLE, CODE_INSEE FROM CODE_POSTAUX WHERE VILLE "
                             u"STARTING WITH :PREFIXE ORDER BY VILLE, CODE_POSTAL"_s;
const QString SqlRechCP2 =
    u"SELECT CODE_INSEE FROM CODE_POSTAUX WHERE CODE_POSTAL = :CODE_POSTAL AND VILLE = :VILLE"_s;

const QStringList Colonnes = {
    u"CLI_CODE"_s,
    u"ID_CLIENT_URSSAF"_s,
    u"CIVILITE"_s,
    u"NOMNAISSANCE"_s,
    u"NOMUSAGE"_s,
    u"PRENOMS"_s,
    u"DATENAISSANCE"_s,
    u"CODEPAYSNAISSANCE"_s,
    u"LIBPAYSNAISSANCE"_s,
    u"DEPARTEMENTNAISSANCE"_s,
    u"CODECOMMUNENAISSANCE"_s,
    u"LIBELLECOMMUNENAISSANCE"_s,
    u"TELEPHONEPORTABLE"_s,
    u"ADRESSEMAIL"_s,
    u"NUMEROVOIE"_s,
    u"LETTREVOIE"_s,
    u"CODETYPEVOIE"_s,
    u"LIBELLEVOIE"_s,
    u"COMPLEMENT"_s,
    u"LIEUDIT"_s,
    u"LIBELLECOMMUNE"_s,
    u"CODECOMMUNE"_s,
    u"CODEPOSTAL"_s,
    u"CODEPAYS"_s,
    u"ACTIF"_s,
    u"FORCER_CP"_s,
};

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

} // namespace

InscrireClientVue::~InscrireClientVue() = default;

// --- Rules ----------------------------------------------------------------------------------------

bool RegleNom(const QString &text)
{
    static const QRegularExpression re(u"^[A-Za-z][A-Za-z' -]*[A-Za-z]$"_s);
    return correspond(re, text);
}

bool RegleTelephone(const QString &text)
{
    static const QRegularExpression re(u"^(0|\\+33)[67][0-9]{8}$"_s);
    return correspond(re, text);
}

bool RegleMail(const QString &text)
{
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
        reste = (valeur >= 10 ? reste * 100 + valeur : reste * 10 + valeur) % 97;
    }
    return reste == 1;
}

bool RegleIBAN(const QString &text)
{
    static const QRegularExpression re(u"^[A-Za-z]{2}[0-9]{2}[A-Za-z0-9]{4}[0-9]{7}[A-Za-z0-9]{0,16}$"_s);
    const QString iban = text.trimmed();
    return correspond(re, iban) && IbanCleValide(iban);
}

bool RegleBIC(const QString &text)
{
    static const QRegularExpression re(u"^[a-zA-Z]{6}[0-9a-zA-Z]{2}([0-9a-zA-Z]{3})?$"_s);
    return correspond(re, text.trimmed());
}

// --- Record ---------------------------------------------------------------------------------------

TMdInscrireClient::TMdInscrireClient(TMdBaseFactDev &data) : m_data(data), m_ui(data.ui()) {}

void TMdInscrireClient::nouveau()
{
    m_record.clear();
    for (const QString &colonne : Colonnes)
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

    m_communeActive = true;
    m_trouve = false;
    if (const auto row = m_data.QrCliSAP(cliCode)) {
        m_record.clear();
        for (const QString &colonne : Colonnes) {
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
    m_stocke = m_record;
    setCommuneActive(m_communeActive);
}

void TMdInscrireClient::annuler()
{
    m_record = m_stocke;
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

void TMdInscrireClient::setValeur(const QString &colonne, const QVariant &valeur)
{
    if (m_regles && colonne == u"LIBELLECOMMUNENAISSANCE") {
        regleCommuneNaissance(valeur.toString());
        return;
    }
    if (m_regles && colonne == u"LIBPAYSNAISSANCE") {
        reglePaysNaissance(valeur.toString());
        return;
    }
    m_record[colonne] = valeur;
}

void TMdInscrireClient::regleCommuneNaissance(const QString &nom)
{
    const auto vider = [this] {
        m_record[u"CODECOMMUNENAISSANCE"_s] = QString();
        m_record[u"DEPARTEMENTNAISSANCE"_s] = QString();
    };
    if (nom.trimmed().isEmpty()) {
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = nom;
        vider();
        return;
    }
    const auto rows = m_data.db().select(SqlRechCommuneInsee, {{u"LIBELLE_COMMUNE"_s, nom}});
    if (rows.empty()) {
        MessageDlgErreur(m_ui, inscription::CommuneInconnue.toString());
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = QString();
        vider();
        if (m_vue) {
            focus(u"EdSAPCommuneNaiss"_s);
            throw SilentAbort{};
        }
        return;
    }
    if (rows.size() == 1) {
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = nom;
        m_record[u"CODECOMMUNENAISSANCE"_s] = rows.front().text(u"CODE_COMMUNE"_s).trimmed();
        m_record[u"DEPARTEMENTNAISSANCE"_s] = rows.front().text(u"CODE_DEPARTEMENT"_s).trimmed();
        return;
    }
    // Homonyms: a commune picked from the list has brought its code along.
    if (!texte(u"CODECOMMUNENAISSANCE"_s).trimmed().isEmpty()) {
        m_record[u"LIBELLECOMMUNENAISSANCE"_s] = nom;
        return;
    }
    MessageDlgErreur(m_ui, inscription::CommunesHomonymes.toString());
    focus(u"EdSAPCommuneNaiss"_s);
    throw SilentAbort{};
}

void TMdInscrireClient::reglePaysNaissance(const QString &nom)
{
    if (nom.isEmpty()) {
        m_record[u"LIBPAYSNAISSANCE"_s] = nom;
        return;
    }
    const auto rows = m_data.db().select(SqlRechPaysInsee, {{u"LIB_COG"_s, nom}});
    if (rows.empty()) {
        MessageDlgErreur(m_ui, inscription::PaysInconnu.toString());
        m_record[u"LIBPAYSNAISSANCE"_s] = QString();
        return;
    }
    if (rows.size() > 1) {
        MessageDlgErreur(m_ui, inscription::PaysHomonymes.toString());
        focus(u"EdSAPPaysNaiss"_s);
        throw SilentAbort{};
    }
    m_record[u"LIBPAYSNAISSANCE"_s] = nom;
    m_record[u"CODEPAYSNAISSANCE"_s] = rows.front().text(u"COG"_s).trimmed();
    if (rows.front().text(u"SAISIE_COMMUNE"_s) != u"T") {
        setCommuneActive(false);
        m_record[u"CODECOMMUNENAISSANCE"_s] = QString();
        regleCommuneNaissance(QString());
    } else {
        setCommuneActive(true);
        focus(u"EdSAPCommuneNaiss"_s);
    }
}

void TMdInscrireClient::choisirPaysNaissance(const QString &cog, const QString &libelle)
{
    const db::Params avant = m_record;
    m_record[u"CODEPAYSNAISSANCE"_s] = cog;
    try {
        setValeur(u"LIBPAYSNAISSANCE"_s, libelle);
    } catch (const SilentAbort &) {
        m_record = avant;
        throw;
    }
}

void TMdInscrireClient::choisirCommuneNaissance(const QString &codeCommune, const QString &libelle,
                                                const QString &departement)
{
    const db::Params avant = m_record;
    m_record[u"CODECOMMUNENAISSANCE"_s] = codeCommune;
    m_record[u"DEPARTEMENTNAISSANCE"_s] = departement;
    try {
        setValeur(u"LIBELLECOMMUNENAISSANCE"_s, libelle);
    } catch (const SilentAbort &) {
        m_record = avant;
        throw;
    }
}

void TMdInscrireClient::affecterCommuneNaissance(const QString &departement, const QString &codeCommune,
                                                 const QString &libelle)
{
    ReglesDetachees detachees(*this);
    m_record[u"DEPARTEMENTNAISSANCE"_s] = departement;
    m_record[u"CODECOMMUNENAISSANCE"_s] = codeCommune;
    m_record[u"LIBELLECOMMUNENAISSANCE"_s] = libelle;
}

// --- Street lists ---------------------------------------------------------------------------------

bool TMdInscrireClient::controleListe(const std::vector<CodeLibelle> &liste, const QString &colonne,
                                      const QString &champ, const QString &text)
{
    if (text.isEmpty()) {
        m_record[colonne] = QString();
        return true;
    }
    for (const CodeLibelle &ligne : liste) {
        if (ligne.code == text) {
            m_record[colonne] = text;
            return true;
        }
    }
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
    m_record[u"CODEPOSTAL"_s] = text;
    m_trouve = false;
}

void TMdInscrireClient::saisieVille(const QString &text)
{
    m_record[u"LIBELLECOMMUNE"_s] = text;
    m_trouve = false;
}

std::vector<LigneCodePostal> TMdInscrireClient::codesPostaux(const QString &sql, const QString &prefixe)
{
    std::vector<LigneCodePostal> lignes;
    for (const db::Row &row : m_data.db().select(sql, {{u"PREFIXE"_s, prefixe.toUpper()}}))
        lignes.push_back({row.text(u"CODE_POSTAL"_s).trimmed(), row.text(u"VILLE"_s).trimmed(),
                          row.text(u"CODE_INSEE"_s).trimmed()});
    return lignes;
}

ResultatRecherche TMdInscrireClient::sortieCodePostal()
{
    ResultatRecherche result;
    if (forcerCP() || m_trouve) {
        result.issue = m_trouve ? ResultatRecherche::Un : ResultatRecherche::Aucun;
        return result;
    }
    auto lignes = codesPostaux(SqlRechCP, texte(u"CODEPOSTAL"_s));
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
    if (forcerCP() || m_trouve || ville == m_stocke.value(u"LIBELLECOMMUNE"_s).toString()) {
        result.issue = m_trouve ? ResultatRecherche::Un : ResultatRecherche::Aucun;
        return result;
    }
    auto lignes = codesPostaux(SqlRechVille, ville);
    if (lignes.empty()) {
        m_trouve = false;
        result.issue = ResultatRecherche::Aucun;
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
    // The fields carry no display label: the message names the column.
    QString text = texte(colonne);
    if (!ErreurChampAlphaNonRenseigne(m_ui, colonne, text))
        return true;
    m_record[colonne] = text;
    return false;
}

std::optional<RefusSaisie> TMdInscrireClient::controler(const QString &confirmationMail,
                                                        const DonneesBancaires &banque)
{
    using namespace inscription;
    const auto erreur = [this](int controle, QStringView message, const QString &champ) {
        if (!message.isEmpty())
            MessageDlgErreur(m_ui, message.toString());
        return RefusSaisie{controle, champ};
    };
    const auto vide = [this](const QString &colonne) { return texte(colonne).trimmed().isEmpty(); };

    if (!sortieTypeVoie(texte(u"CODETYPEVOIE"_s)))
        return RefusSaisie{1, u"EdSAPTypeVoie"_s};
    if (!sortieLettreVoie(texte(u"LETTREVOIE"_s)))
        return RefusSaisie{1, u"EdSAPLettreVoie"_s};

    m_record[u"ACTIF"_s] = u"T"_s;
    if (civilite() != 1 && civilite() != 2)
        return erreur(2, CiviliteObligatoire, u"RbCliCiv1"_s);

    if (!requis(u"NOMNAISSANCE"_s))
        return RefusSaisie{3, u"EdSAPNomNaiss"_s};
    if (!RegleNom(texte(u"NOMNAISSANCE"_s).trimmed()))
        return erreur(4, NomNaissanceIncorrect, u"EdSAPNomNaiss"_s);
    if (!requis(u"NOMUSAGE"_s))
        return RefusSaisie{5, u"EdSAPNomUsage"_s};
    if (!RegleNom(texte(u"NOMUSAGE"_s).trimmed()))
        return erreur(6, NomUsageIncorrect, u"EdSAPNomUsage"_s);
    if (!requis(u"PRENOMS"_s))
        return RefusSaisie{7, u"EdSAPPrenoms"_s};
    if (!RegleNom(texte(u"PRENOMS"_s).trimmed()))
        return erreur(8, PrenomIncorrect, u"EdSAPPrenoms"_s);
    if (!dateNaissance().isValid())
        return erreur(9, DateNaissanceObligatoire, u"EdSAPDateNaiss"_s);
    if (!requis(u"CODEPAYSNAISSANCE"_s))
        return RefusSaisie{10, u"EdSAPPaysNaiss"_s};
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
    if (confirmationMail != texte(u"ADRESSEMAIL"_s))
        return erreur(16, MailsDifferents, u"EdSAPMail"_s);

    const QString numero = texte(u"NUMEROVOIE"_s).trimmed();
    if (numero == u"0" || numero == u"00" || numero == u"000" || numero == u"0000")
        return erreur(17, NumeroVoieZero, u"EdSAPNumVoie"_s);
    if (!vide(u"LETTREVOIE"_s) && numero.isEmpty())
        return erreur(18, NumeroVoieObligatoire, u"EdSAPNumVoie"_s);
    if (!numero.isEmpty() && vide(u"LIBELLEVOIE"_s))
        return erreur(19, LibelleVoieObligatoire, u"EdSAPLibelleVoie"_s);
    if (vide(u"LIBELLEVOIE"_s) && vide(u"LIEUDIT"_s) && vide(u"COMPLEMENT"_s))
        return erreur(20, AdresseIncomplete, u"EdSAPLibelleVoie"_s);
    if (!requis(u"CODEPOSTAL"_s))
        return RefusSaisie{21, u"EdCodePostal"_s};
    if (!requis(u"LIBELLECOMMUNE"_s))
        return RefusSaisie{22, u"EdVille"_s};
    // Even a forced postal code and commune must exist as a pair: URSSAF needs the INSEE code.
    const auto insee = m_data.db().selectOne(
        SqlRechCP2, {{u"CODE_POSTAL"_s, texte(u"CODEPOSTAL"_s)}, {u"VILLE"_s, texte(u"LIBELLECOMMUNE"_s)}});
    if (!insee)
        return erreur(23, CodeInseeAdresseIntrouvable, u"EdCodePostal"_s);
    m_record[u"CODECOMMUNE"_s] = insee->text(u"CODE_INSEE"_s).trimmed();

    if (banque.iban.trimmed().isEmpty())
        return erreur(24, IbanObligatoire, u"EdSAPIBAN"_s);
    if (!RegleIBAN(banque.iban))
        return erreur(25, IbanIncorrect, u"EdSAPIBAN"_s);
    if (banque.bic.trimmed().isEmpty())
        return RefusSaisie{26, u"EdSAPBIC"_s};
    if (!RegleBIC(banque.bic))
        return erreur(27, BicIncorrect, u"EdSAPBIC"_s);
    if (banque.titulaire.trimmed().isEmpty())
        return RefusSaisie{28, u"EdSAPTitulaire"_s};
    return std::nullopt;
}

void TMdInscrireClient::enregistrer()
{
    db::Params values = m_record;
    values[u"CLI_CODE"_s] = m_cliCode;
    QStringList colonnes, parametres, affectations;
    for (const QString &colonne : Colonnes) {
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
    m_nouveau = false;
    m_stocke = m_record;
}

// --- Choosing the client --------------------------------------------------------------------------

std::optional<ClientChoisi> ChoisirClientAInscrire(TMdBaseFactDev &data, UserInterfacePort &ui,
                                                   const std::optional<QString> &code)
{
    using namespace inscription;
    if (data.QrClient().empty()) {
        MessageDlgErreur(ui, AucunClient.toString());
        return std::nullopt;
    }
    ClientChoisi choix;
    if (code) {
        choix.code = *code;
    } else {
        const auto picked = ui.selectClient();
        if (!picked)
            return std::nullopt;
        choix = *picked;
    }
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
    if (!MessageDlgInfoAsk(ui, ConfirmezInscription.toString() + choix.raisoc + u" ?"_s)) {
        MessageDlgInfo(ui, InscriptionAbandonnee.toString());
        return std::nullopt;
    }
    return choix;
}

} // namespace velora
