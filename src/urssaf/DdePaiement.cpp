#include "urssaf/DdePaiement.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/UStdCom1.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "urssaf/DebitUrssaf.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// The bulk send names the security refusal in its prefix.
constexpr QStringView kPrefixeSecuriteMasse = u"Le service API Urssaf indique une erreur de sécurité : ";
const QString kSucces =
    u"Votre demande de paiement a été envoyée avec succès, votre client va être averti de "
    u"votre demande par l'URSSAF"_s;
const QString kVoirErreurs = u"Le service API Urssaf indique des erreurs, voulez-vous les visualiser"_s;
const QString kTitreErreurs =
    u"Erreur(s) rencontrée(s) lors de la transmission de votre demande de paiement"_s;

// Lines added to the log after URSSAF's own texts, by error code. The service spells two codes
// differently from the names long used for them (MOIS / MOINS, IMPOTPART / IMPOPART): both count.
struct Explication
{
    QStringList codes;
    QStringList lignes;
};

const std::vector<Explication> &explications()
{
    static const std::vector<Explication> table = {
        {{u"ERR_DATE_FUTUR"_s},
         {u"\"La date de début et/ou de fin de la période d'emploi sont dans le futur, veuillez corriger votre facture\""_s}},
        {{u"ERR_DATE_PAIEMENT_AVANT_EXP"_s},
         {u"\"La date de début et/ou de fin de la période d'emploi sont antérieures à la date de début de la mise en production (14 juin 2022), veuillez corriger votre facture\""_s}},
        {{u"ERR_PERIODE_EMPLOI_MOINS_NON_UNIQUE"_s, u"ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE"_s},
         {u"\"La date de début et/ou de fin de la période d'emploi sont sur 2 mois calendaires, les dates de prestation doivent être sur le même mois), veuillez corriger votre facture\""_s}},
        {{u"ERR_TOTAL_PRESTATIONS"_s},
         {u"\"Sélectionnez votre demande de paiement, cliquez sur le bouton \"Modifier\" puis dans le détail de la demande, cliquez sur le bouton \"Rafraichir\". Terniner en cliquant sur le bouton \"Enregistrer\" puis transmettez à nouveau la demande de paiement\""_s}},
        {{u"ERR_CODE_NATURE"_s},
         {u"\"L'absence du code nature indique que vous n'avez pas paramétré vos prestations dans l'application comme étant des prestations de services à la personne.\""_s}},
        {{u"ERR_PARTICULIER_INCONNU"_s},
         {u"\"Votre client n'a pas activé son compte ou l'activation n'a pas encore été prise en compte par l'Urssaf"_s}},
        {{u"ERR_LIEN_PARTICULIER_PRESTATAIRE"_s},
         {u"\"Les dates de prestations indiquées dans la facture sont antérieures à la date d'activation du compte de votre client,veuillez corriger votre facture.\""_s}},
        {{u"ERR_DGFIP_R2P_INCONNU"_s},
         {u"\"Les données saisies \"Civilité\", \"Nom de naissance\", \"Nom d'usage\", \"Prénom(s)\", \"Date de naissance\", \"Pays de naissance\" et \"Commune de naissance\" n'ont pas permis aux services fiscaux d'identifier votre client particulier.\""_s,
          u"\"Vérifier les données avec votre client ou demander lui de contacter son centre des impôts afin qu'il puisse vous indiquer les éléments par lesquels il est connu de l'administration fiscale\""_s}},
        {{u"ERR_DGFIP_IMPOPART_INCONNU"_s, u"ERR_DGFIP_IMPOTPART_INCONNU"_s},
         {u"\"Aucune période taxée n'est retournée pour votre client après appel à l'API DGFiP \"ImpotPart\". Votre client ne peut pas avoir accès à l'avance immédiate de crédit d'impôt pour la période.\""_s,
          u"\"Rééssayer d'inscrire votre client après le 1er août de cette année ou après le 1er janvier de l'année prochaine"_s}},
        {{u"ERR_CONTACT"_s},
         {u"\"Vérifiez avec votre client si le numéro de téléphone ou le mail n'ont pas déjà été utilisé pour une autre inscription au service de l'avance immédiate\""_s}},
    };
    return table;
}

QStringList lignesExplicatives(const QString &quotedCode)
{
    for (const Explication &e : explications())
        for (const QString &code : e.codes)
            if (quotedCode == u'"' + code + u'"')
                return e.lignes;
    return {};
}

// Column sizes of SAP_DDE_PAIEMENT_RETOUR: an over-long text from the answer must not make the
// insert fail halfway through an answer.
QString cut(const QString &text, int size)
{
    return text.left(size);
}

const QList<QPair<QByteArray, QByteArray>> &submissionHeaders()
{
    // The request's own Accept replaces the client's default list; the client adds the charset and
    // the body's content type.
    static const QList<QPair<QByteArray, QByteArray>> headers = {{"Accept", "application/json"},
                                                                 {"Accept-Charset", "utf-8, *;q=0.8"},
                                                                 {"Content-Type", "application/json"}};
    return headers;
}

QString invoiceOf(const DdePaiementCaller &caller)
{
    return caller.NumFacture;
}

[[noreturn]] void unreadableAnswer(const ExchangeLog &log, const QString &reason, int status)
{
    log.writeLine(
        u"Réponse illisible du service API Urssaf (%1), Statut retour Urssaf : %2"_s.arg(reason).arg(status));
    throw Error(
        u"La réponse de l'URSSAF à l'envoi de la demande de paiement est illisible (%1). Les factures "
        u"ont peut-être été enregistrées par l'URSSAF : elles ne seront pas envoyées une seconde fois. "
        u"Transmettez de nouveau la demande ou lancez « Obtenir les informations sur mes demandes de "
        u"paiement », qui demanderont d'abord à l'URSSAF si elle les a reçues."_s.arg(reason));
}

struct ErreurDP
{
    QString code; // quoted, as the answer writes them
    QString message;
    QString description;
};

std::vector<ErreurDP> readErrors(const JsonValue &element)
{
    std::vector<ErreurDP> out;
    if (const JsonValue *errors = jsonErrors(element))
        for (const JsonValue &e : *errors)
            out.push_back({echange::quotedText(e, "code"), echange::quotedText(e, "message"),
                           echange::quotedText(e, "description")});
    return out;
}

// The answer is read, not trusted: every way it can be wrong ends in a French message.
QString elementError(std::size_t index, const QString &num, const QString &what)
{
    return u"La réponse de l'URSSAF pour la facture %1 (élément %2 de la réponse) est illisible : %3. Les "
           u"factures précédentes de la réponse sont enregistrées ; vérifiez celle-ci sur votre espace "
           u"Urssaf avant de la transmettre à nouveau."_s
               .arg(num.isEmpty() ? u"sans numéro"_s : u"N° "_s + num)
               .arg(index + 1)
               .arg(what);
}

JsonValue servicesOf(db::Transaction &tr, int id, int orderId)
{
    JsonValue lines = JsonValue::array();
    for (const db::Row &line : lignesdp::details(tr, id, orderId)) {
        QString activite = line.text(u"CODE_ACTIVITE"_s);
        // The column holds 6 characters; the fee code has 7.
        if (activite == u"100A00"_s)
            activite = u"100A001"_s;
        const QString unit = line.text(u"UNITE"_s).trimmed().toUpper();
        JsonValue o = JsonValue::object();
        o["codeActivite"] = jsonString(activite);
        o["codeNature"] = jsonString(FormaterCodeNature(line.text(u"CODE_NATURE"_s)));
        o["quantite"] = line.number(u"QUANTITE"_s);
        o["unite"] = jsonString(unit == u"HR"_s ? u"HEURE"_s : unit);
        o["mntUnitaireTTC"] = arrondi(3, line.number(u"MNTUNITAIRETTC"_s));
        o["mntPrestationTTC"] = arrondi(2, line.number(u"MNTPRESTATIONTTC"_s));
        o["mntPrestationHT"] = arrondi(2, line.number(u"MNTPRESTATIONHT"_s));
        o["mntPrestationTVA"] = 0;
        o["complement1"] = jsonString(line.text(u"COMPLEMENT1"_s));
        o["complement2"] = jsonString(line.text(u"COMPLEMENT2"_s));
        lines.push_back(std::move(o));
    }
    return lines;
}

} // namespace

namespace ddepaiement {

const QList<QPair<QByteArray, QByteArray>> &searchHeaders()
{
    static const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
        {"Accept-Charset", "utf-8, *;q=0.8"}};
    return headers;
}

} // namespace ddepaiement

QString FormaterCodeNature(const QString &code)
{
    const QString trimmed = code.trimmed();
    return trimmed.startsWith(u'0') ? code.mid(1, 2) : trimmed;
}

JsonValue CreateArrayDP(UrssafContext &context, const DdePaiementCaller &caller, const QString &client_id,
                        const QDate &DateNaiss, int idDemande)
{
    // The request and its detail rows read as one.
    db::Transaction lecture(context.data.db());
    const std::vector<db::Row> rows = lignesdp::lignes(lecture, idDemande);
    // Every row is checked before any is built: the amount test applies to rows already sent too.
    for (const db::Row &row : rows) {
        if (row.number(u"MNTFACTURETTC"_s) == 0) {
            MessageDlgErreur(context.ui, u"La facture N°"_s + row.text(u"NUMFACTURECLIENT"_s) +
                                             u" a été modifiée, dans la page suivante, cliquez sur le bouton "
                                             u"\"Rafraichir\" puis sur le bouton \"Enregistrer\" avant de "
                                             u"transmettre à nouveau votre demande de paiement"_s);
            if (caller.ouvrirDemande)
                caller.ouvrirDemande();
            throw SilentAbort{};
        }
    }
    JsonValue array = JsonValue::array();
    for (const db::Row &row : rows) {
        if (!row.text(u"IDDEMANDEPAIEMENT"_s).trimmed().isEmpty())
            continue;
        JsonValue o = JsonValue::object();
        o["idTiersFacturation"] = "Velora";
        o["idClient"] = jsonString(client_id);
        o["dateNaissanceClient"] = jsonString(FormaterDateJSON(DateNaiss));
        o["numFactureTiers"] = jsonString(row.text(u"NUMFACTURECLIENT"_s));
        o["dateFacture"] = jsonString(FormaterDateJSON(row.dateTime(u"DATEFACTURE"_s)));
        o["dateDebutEmploi"] = jsonString(FormaterDateJSON(row.dateTime(u"DATEDEBUTEMPLOI"_s)));
        o["dateFinEmploi"] = jsonString(FormaterDateJSON(row.dateTime(u"DATEFINEMPLOI"_s)));
        o["mntAcompte"] = row.number(u"MNTACOMPTE"_s);
        // Null and the zero date both read as an invalid date, sent as "".
        o["dateVersementAcompte"] = jsonString(FormaterDateJSON(row.dateTime(u"DATEVERSEMENTACOMPTE"_s)));
        o["mntFactureTTC"] = arrondi(2, row.number(u"MNTFACTURETTC"_s));
        o["mntFactureHT"] = arrondi(2, row.number(u"MNTFACTUREHT"_s));
        o["inputPrestations"] = servicesOf(lecture, idDemande, row.integer(u"ORDER_ID"_s));
        array.push_back(std::move(o));
    }
    return array;
}

namespace {

// The invoice numbers of a body we sent.
std::set<QString> facturesDuCorps(const QString &DataSend)
{
    std::set<QString> out;
    const std::optional<JsonValue> corps = parseJson(DataSend.toUtf8());
    if (corps && corps->is_array())
        for (const JsonValue &o : *corps)
            if (o.is_object())
                out.insert(
                    SupprimerCotesChaine(echange::plainText(jsonMember(o, "numFactureTiers"))).trimmed());
    return out;
}

} // namespace

namespace {

// One element of a submission's answer, read: what the store half needs, no database.
struct ElementDP
{
    QString num; // the invoice number, as answered (quotes removed)
    QString idDP;
    QString statut;
    int statutNumber = 0;
    std::vector<ErreurDP> errors;
    bool horsCorps = false; // an invoice the body did not hold
    bool ambigu = false;    // its identifier or its invoice answered twice
    // Set when the element cannot be read: the store stops there, the elements before it stored.
    std::optional<QString> illisible;
};

// The answer of a submission (StrJson) read whole, element after element; nullopt with the reason
// when it is not a readable JSON array.
std::optional<std::vector<ElementDP>> lireReponseDP(const QString &StrJson, const QString &DataSend,
                                                    QString *reason)
{
    const std::optional<JsonValue> answer = echange::readAnswer(StrJson.toUtf8(), reason);
    if (!answer)
        return std::nullopt;
    if (!answer->is_array()) {
        *reason = u"une liste était attendue"_s;
        return std::nullopt;
    }

    // An answer applies to the invoices of the body only; an identifier given twice, or an invoice
    // answered twice, says nothing sure about either: their rows stay marked as being sent, for the
    // next send or the follow-up to ask URSSAF about them.
    const std::set<QString> corps = facturesDuCorps(DataSend);
    std::map<QString, int> identifiants;
    std::map<QString, int> numeros;
    for (const JsonValue &element : *answer) {
        if (!element.is_object())
            continue;
        const QString id = jsonIdentifier(element, "idDemandePaiement").value_or(QString());
        if (!id.isEmpty())
            ++identifiants[id];
        ++numeros[SupprimerCotesChaine(echange::plainText(jsonMember(element, "numFactureTiers"))).trimmed()];
    }

    std::vector<ElementDP> out;
    for (std::size_t index = 0; index < answer->size(); ++index) {
        const JsonValue &element = (*answer)[index];
        ElementDP e;
        if (!element.is_object()) {
            e.illisible = elementError(index, {}, u"ce n'est pas un objet JSON"_s);
            out.push_back(std::move(e));
            break;
        }
        e.num = SupprimerCotesChaine(echange::plainText(jsonMember(element, "numFactureTiers")));
        // The identifier is a JSON string or nothing (missing, null, ""): a number, a boolean or an
        // object would be stored as if URSSAF had accepted the invoice.
        const JsonValue *idMember = jsonMember(element, "idDemandePaiement");
        if (idMember && !idMember->is_null() && !idMember->is_string()) {
            e.illisible = elementError(index, e.num, u"l'identifiant de la demande n'est pas un texte"_s);
            out.push_back(std::move(e));
            break;
        }
        e.idDP = jsonIdentifier(element, "idDemandePaiement").value_or(QString());
        e.statut = SupprimerCotesChaine(echange::plainText(jsonMember(element, "statut")));
        // The invoice number is what the answer is matched on: without it, neither an acceptance nor a
        // refusal can be recorded against anything.
        if (e.num.trimmed().isEmpty()) {
            e.illisible = elementError(index, e.num, u"le numéro de facture est absent"_s);
            out.push_back(std::move(e));
            break;
        }
        e.errors = readErrors(element);

        // Everything about the element is checked before the first of its rows is written.
        if (!e.idDP.isEmpty()) {
            bool ok = false;
            e.statutNumber = e.statut.trimmed().toInt(&ok);
            if (!ok || e.statut.trimmed().size() > 3)
                e.illisible = elementError(index, e.num,
                                           u"le statut « %1 » n'est pas un code numérique"_s.arg(e.statut));
            else if (e.idDP.size() > 36)
                e.illisible = elementError(index, e.num, u"l'identifiant « %1 » est trop long"_s.arg(e.idDP));
            if (e.illisible) {
                out.push_back(std::move(e));
                break;
            }
        } else if (e.errors.empty()) {
            // Refused without an explanation: the status is then the only reason given.
            e.errors.push_back({e.statut.isEmpty() ? QString() : u'"' + e.statut + u'"',
                                u"\"L'URSSAF n'a renvoyé ni identifiant ni erreur pour cette facture\""_s,
                                {}});
        }
        e.horsCorps = !corps.count(e.num.trimmed());
        e.ambigu = (!e.idDP.isEmpty() && identifiants[e.idDP] > 1) || numeros[e.num.trimmed()] > 1;
        out.push_back(std::move(e));
    }
    return out;
}

// The read answer stored, element after element, each in its own transaction: one return row per
// identifier and per refusal, request rows and invoices updated, errors written to the log. True when
// the last update stored was an acceptance (or nothing was stored).
bool enregistrerReponseDP(UrssafContext &context, const std::vector<ElementDP> &elements,
                          const QString &CliCode, const QString &StatutRetour, const QString &DataSend,
                          const ExchangeLog &NomFicLog, int StatutCode)
{
    TMdBaseFactDev &data = context.data;
    const int idRetour = data.ID_SAP_DP_RETOUR(CliCode);
    const QString dataSend = cut(DataSend, 1000);
    bool result = true;

    for (const ElementDP &e : elements) {
        if (e.illisible)
            throw Error(*e.illisible);
        const QString &num = e.num;
        if (e.horsCorps) {
            NomFicLog.writeLine(u"Réponse pour la facture N° "_s + num +
                                u", absente de la demande envoyée : ignorée"_s);
            result = false;
            continue;
        }
        if (e.ambigu) {
            NomFicLog.writeLine(u"Réponse ambiguë pour la facture N° "_s + num + u" (identifiant "_s +
                                e.idDP + u" ou facture donnés deux fois) : non enregistrée"_s);
            result = false;
            continue;
        }

        for (std::size_t k = 0; k < e.errors.size(); ++k) {
            if (k > 0)
                NomFicLog.writeLine(QString());
            NomFicLog.writeLine(u"Numéro facture : "_s + num);
            NomFicLog.writeLine(e.errors[k].code);
            NomFicLog.writeLine(e.errors[k].message);
            NomFicLog.writeLine(e.errors[k].description);
            for (const QString &line : lignesExplicatives(e.errors[k].code))
                NomFicLog.writeLine(line);
        }

        const bool accepted = !e.idDP.isEmpty();
        const db::Params common = {{u"ID"_s, idRetour},
                                   {u"IDCLIENT"_s, CliCode},
                                   {u"NUMFACTURETIERS"_s, cut(num, 15)},
                                   {u"DATASEND"_s, dataSend},
                                   {u"STATUT_RETOUR"_s, StatutCode},
                                   {u"STATUT_RETOUR_LIB"_s, cut(StatutRetour, 50)},
                                   {u"DATE_RETOUR"_s, context.clock.now()}};
        // The identifier, its return row and the invoice's validation are stored together: a stop
        // between them would leave an identifier without its answer, or the reverse.
        TMdBaseFactDev::Lot lot(data);
        bool stored = true;
        if (accepted) {
            db::Params row = common;
            row.insert(u"IDDEMANDEDEPAIEMENT"_s, e.idDP);
            row.insert(u"STATUT"_s, e.statut.trimmed());
            data.postSAPDPRetour(row);
            stored = data.Maj_DP_Client(CliCode, num, context.clock.now(), e.statut.trimmed(),
                                        data.RechercheLibStatutDemandeDP(e.statutNumber), e.idDP);
            if (stored && e.statutNumber == 10)
                data.MAJ_Facture_Validation(e.idDP);
        }
        if (stored && !e.errors.empty()) {
            const ErreurDP &last = e.errors.back();
            db::Params row = common;
            row.insert(u"IDDEMANDEDEPAIEMENT"_s, QString());
            row.insert(u"STATUT"_s, u"2"_s);
            row.insert(u"ERRCODE"_s, cut(last.code, 50));
            row.insert(u"ERRMESSAGE"_s, cut(last.message, 150));
            row.insert(u"ERRDESCRIPTION"_s, cut(last.description, 250));
            data.postSAPDPRetour(row);
            // An invoice URSSAF gave an identifier to is in its system whatever remarks come with it:
            // it keeps its identifier and status, and only the refused ones go back to status 2.
            if (accepted)
                result = false;
            else if (data.Maj_DP_Client(CliCode, num, context.clock.now(), u"2"_s,
                                        data.RechercheLibStatutDemandeDP(2), e.idDP))
                result = false;
            else
                stored = false;
        }
        if (!stored) {
            // Nothing of the element is kept: its row stays as being sent, to be asked about.
            result = false;
            continue;
        }
        lot.valider();
    }
    return result;
}

} // namespace

bool ReadJSONDP(UrssafContext &context, const QString &StrJson, const QString &CliCode,
                const QString &StatutRetour, const QString &DataSend, const ExchangeLog &NomFicLog,
                int StatutCode)
{
    QString reason;
    const std::optional<std::vector<ElementDP>> elements = lireReponseDP(StrJson, DataSend, &reason);
    if (!elements)
        unreadableAnswer(NomFicLog, reason, StatutCode);
    return enregistrerReponseDP(context, *elements, CliCode, StatutRetour, DataSend, NomFicLog, StatutCode);
}

namespace {

enum class Mode { Single, Bulk };

// What a search by period answers: each request URSSAF holds, with the invoice it echoes.
struct Echo
{
    QString id;
    QString numFacture;
    QString idClient;
    std::optional<double> montant;
    int statut = 10;
    QString libelle;
};

std::optional<double> nombre(const JsonValue *value)
{
    if (value && value->is_number())
        return value->get<double>();
    if (value && value->is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// One search by period. nullopt when the answer says nothing sure (too many results, an error, an
// unreadable answer); an empty list when URSSAF holds nothing for the period.
std::optional<std::vector<Echo>> chercherPeriode(UrssafContext &context, const QString &apikey,
                                                 const QDate &debut, const QDate &fin, const ExchangeLog &log)
{
    JsonValue body = JsonValue::object();
    body["dateDebut"] = jsonString(FormaterDateJSONInfosDdeDebut(QDateTime(debut, QTime(0, 0))));
    body["dateFin"] = jsonString(FormaterDateJSONInfosDdeFin(QDateTime(fin, QTime(0, 0))));
    const QString text = jsonText(body);
    log.writeLine(u"Recherche des demandes reçues par l'URSSAF : "_s + text);
    const HttpResponse answer =
        echange::post(context, {urssafpath::Rechercher, apikey, text, ddepaiement::searchHeaders()});
    QString reason;
    const std::optional<JsonValue> json = echange::readAnswer(answer.body, &reason);
    if (answer.status == 400 && json) {
        const QStringList lines = echange::errorLines(*json);
        if (lines.contains(u"\"ERR_RECHERCHE_VIDE\""_s))
            return std::vector<Echo>{};
        for (const QString &line : lines)
            log.writeLine(line);
        return std::nullopt;
    }
    if (answer.status != 200 || !json || !json->is_object()) {
        log.writeLine(u"Réponse inattendue du service API Urssaf, Statut retour Urssaf : "_s +
                      QString::number(answer.status));
        return std::nullopt;
    }
    std::vector<Echo> out;
    const JsonValue *list = jsonMember(*json, "infoDemandePaiements");
    if (!list || !list->is_array())
        return out;
    for (const JsonValue &element : *list) {
        if (!element.is_object())
            return std::nullopt;
        Echo e;
        e.id = jsonIdentifier(element, "idDemandePaiement").value_or(QString());
        const JsonValue *echo = jsonMember(element, "demandePaiement");
        if (e.id.isEmpty() || !echo || !echo->is_object())
            continue;
        e.numFacture = echange::plainText(jsonMember(*echo, "numFactureTiers")).trimmed();
        e.idClient = echange::plainText(jsonMember(*echo, "idClient")).trimmed();
        e.montant = nombre(jsonMember(*echo, "mntFactureTTC"));
        if (const JsonValue *statut = jsonMember(element, "statut"); statut && statut->is_object()) {
            bool ok = false;
            const int code = echange::plainText(jsonMember(*statut, "code")).trimmed().toInt(&ok);
            if (ok)
                e.statut = code;
            e.libelle = echange::plainText(jsonMember(*statut, "libelle"));
        }
        out.push_back(std::move(e));
    }
    return out;
}

struct Recuperation
{
    QStringList retrouvees; // identifier found and stored
    QStringList absentes;   // URSSAF holds none: may be sent
    QStringList indecises;  // nothing sure: left as being sent
};

// Rows of a send whose outcome is unknown, asked about: the search by period (the day of the send,
// then the period of the services) echoes every request URSSAF received, matched here on the invoice
// number, the client and the amount.
Recuperation retrouver(UrssafContext &context, const QString &apikey, const std::vector<db::Row> &marquees,
                       const ExchangeLog &log)
{
    const QDate today = context.clock.today();
    QDate envoi;
    QDate debutEmploi;
    QDate finEmploi;
    for (const db::Row &r : marquees) {
        const QDate d = r.date(u"DATEMISEAJOUR"_s);
        if (d.isValid() && (!envoi.isValid() || d < envoi))
            envoi = d;
        const QDate d1 = r.date(u"DATEDEBUTEMPLOI"_s);
        const QDate d2 = r.date(u"DATEFINEMPLOI"_s);
        if (d1.isValid() && (!debutEmploi.isValid() || d1 < debutEmploi))
            debutEmploi = d1;
        if (d2.isValid() && (!finEmploi.isValid() || d2 > finEmploi))
            finEmploi = d2;
    }
    if (!envoi.isValid() || envoi > today)
        envoi = today;
    std::vector<std::pair<QDate, QDate>> periodes = {{envoi, today}};
    if (debutEmploi.isValid() && finEmploi.isValid() && debutEmploi <= finEmploi)
        periodes.emplace_back(debutEmploi, finEmploi);

    std::vector<Echo> trouves;
    bool sur = true;
    const auto correspond = [](const db::Row &r, const Echo &e) {
        const QString idClient = r.text(u"IDCLIENT"_s).trimmed();
        return e.numFacture == r.text(u"NUMFACTURECLIENT"_s).trimmed() &&
               (e.idClient.isEmpty() || idClient.isEmpty() || e.idClient == idClient) && e.montant &&
               std::abs(*e.montant - arrondi(2, r.number(u"MNTFACTURETTC"_s))) < 0.005;
    };
    const auto toutesTrouvees = [&] {
        return std::all_of(marquees.begin(), marquees.end(), [&](const db::Row &r) {
            return std::any_of(trouves.begin(), trouves.end(),
                               [&](const Echo &e) { return correspond(r, e); });
        });
    };
    for (const auto &[debut, fin] : periodes) {
        const auto reponse = chercherPeriode(context, apikey, debut, fin, log);
        if (!reponse)
            sur = false;
        else
            trouves.insert(trouves.end(), reponse->begin(), reponse->end());
        if (toutesTrouvees())
            break;
    }

    Recuperation out;
    for (const db::Row &r : marquees) {
        const QString num = r.text(u"NUMFACTURECLIENT"_s);
        std::set<QString> ids;
        const Echo *echo = nullptr;
        for (const Echo &e : trouves)
            if (correspond(r, e) && ids.insert(e.id).second)
                echo = &e;
        if (ids.empty()) {
            (sur ? out.absentes : out.indecises) << num;
            continue;
        }
        lignesdp::Retrouvee retrouvee;
        retrouvee.id = r.integer(u"ID"_s);
        retrouvee.ordre = r.integer(u"ORDER_ID"_s);
        retrouvee.cliCode = r.text(u"CLI_CODE"_s);
        retrouvee.numFacture = num;
        retrouvee.idDemandePaiement = echo->id;
        retrouvee.statut = echo->statut;
        retrouvee.libelle = context.data.RechercheLibStatutDemandeDP(echo->statut);
        if (retrouvee.libelle.isEmpty())
            retrouvee.libelle = echo->libelle;
        if (ids.size() == 1 &&
            lignesdp::attacher(context.data.db(), retrouvee, context.data.ID_SAP_DP_RETOUR(retrouvee.cliCode),
                               context.clock.now())) {
            log.writeLine(u"Demande de paiement pour la facture N° "_s + num +
                          u" retrouvée à l'URSSAF, identifiant "_s + echo->id);
            out.retrouvees << num;
        } else {
            out.indecises << num;
        }
    }
    return out;
}

int envoyer(UrssafContext &context, const DdePaiementCaller &caller, const QString &apikey,
            const QString &client_id, const ExchangeLog &log, const QDate &Datenaiss, int idDemande,
            Mode mode, std::vector<controle::Anomalie> *refus)
{
    // The request is this process's until the end: another workstation sending it is told so.
    std::optional<lignesdp::ReservationEnvoi> reservation;
    try {
        reservation.emplace(context.data.db(), idDemande);
    } catch (const Error &e) {
        if (mode == Mode::Single)
            throw;
        log.writeLine(u"Demande de paiement pour la facture N° "_s + invoiceOf(caller) +
                      u" non transmise : "_s + e.message());
        return -1;
    }
    // A send whose outcome was never known is asked about before anything goes again.
    bool entete = mode == Mode::Bulk;
    if (const std::vector<db::Row> marquees = reservation->aRetrouver(); !marquees.empty()) {
        if (!std::exchange(entete, true))
            log.writeHeader(context.clock.now(), logtitle::EnvoiDemande);
        const Recuperation r = retrouver(context, apikey, marquees, log);
        reservation->liberer(r.absentes);
        if (!r.indecises.isEmpty()) {
            const QString message = lignesdp::EnvoiIncertain.arg(r.indecises.join(u", "_s));
            log.writeLine(message);
            if (mode == Mode::Single) {
                MessageDlgErreur(context.ui, message);
                throw SilentAbort{};
            }
            return -1;
        }
    }

    const JsonValue factures = CreateArrayDP(context, caller, client_id, Datenaiss, idDemande);
    // What URSSAF would refuse anyway does not leave the machine.
    std::vector<controle::Anomalie> anomalies = controle::ControlerDemande(factures, context.clock.today());
    if (!anomalies.empty()) {
        if (mode == Mode::Single) {
            MessageDlgErreur(context.ui, controle::MessageAnomalies(enteteRefusAvantEnvoi(false), anomalies));
            throw SilentAbort{};
        }
        QStringList codes;
        for (const controle::Anomalie &a : anomalies)
            if (!codes.contains(a.code))
                codes << a.code;
        log.writeLine(u"Demande de paiement pour la facture N° "_s + invoiceOf(caller) +
                      u" non transmise, elle serait refusée par l'Urssaf : "_s + codes.join(u", "_s));
        if (refus)
            refus->insert(refus->end(), std::make_move_iterator(anomalies.begin()),
                          std::make_move_iterator(anomalies.end()));
        return 0;
    }
    QStringList numeros;
    for (const JsonValue &o : factures)
        numeros << echange::plainText(jsonMember(o, "numFactureTiers"));
    const QString body = jsonText(factures);
    if (!std::exchange(entete, true))
        log.writeHeader(context.clock.now(), logtitle::EnvoiDemande);
    // The claim, committed before the body leaves: after a stop anywhere from here on, the rows say
    // that URSSAF may have them.
    if (reservation->marquer(numeros, context.clock.now()) != numeros.size()) {
        reservation->liberer(numeros);
        throw Error(u"La demande de paiement a changé pendant sa préparation : transmettez-la de nouveau."_s);
    }
    bool parti = false;
    HttpResponse answer;
    try {
        answer = echange::post(context, {urssafpath::DemandePaiement, apikey, body, submissionHeaders()}, {},
                               &parti);
    } catch (...) {
        if (!parti)
            reservation->liberer(numeros);
        throw;
    }
    const int status = answer.status;
    const QString statusText = httpStatusText(answer);
    const QString technicalLine = u"Erreur technique de la demande de paiement pour la facture N° "_s +
                                  invoiceOf(caller) + u" est en erreur, Statut retour Urssaf : "_s +
                                  QString::number(status);
    // Answers that say the request was not processed: its rows may be sent again.
    if (status == 429 || status == 401 || status == 403 || status == 512 || status == 400)
        reservation->liberer(numeros);

    if (status == 200) {
        const bool ok = ReadJSONDP(context, QString::fromUtf8(answer.body), caller.CliCode, statusText, body,
                                   log, status);
        QStringList incertaines;
        for (const db::Row &r : reservation->aRetrouver())
            incertaines << r.text(u"NUMFACTURECLIENT"_s);
        if (!incertaines.isEmpty())
            log.writeLine(lignesdp::EnvoiIncertain.arg(incertaines.join(u", "_s)));
        if (mode == Mode::Bulk) {
            if (ok)
                log.writeLine(u"Demande de paiement pour la facture N° "_s + invoiceOf(caller) +
                              u" a été envoyée avec succès"_s);
        } else if (!incertaines.isEmpty()) {
            MessageDlgErreur(context.ui, lignesdp::EnvoiIncertain.arg(incertaines.join(u", "_s)));
        } else if (ok) {
            MessageDlgInfo(context.ui, kSucces);
        } else if (MessageDlgInfoAsk(context.ui, kVoirErreurs)) {
            context.ui.showLog(kTitreErreurs, log.path());
        }
        return status;
    }
    echange::arreterSiRefus(context, status, u"faire une demande de paiement",
                            mode == Mode::Single ? echange::kPrefixeErreur : kPrefixeSecuriteMasse);
    if (mode == Mode::Bulk) {
        // The bulk send reports into its log and goes on with the next request.
        if (status == 400 || status == 500)
            log.writeLine(technicalLine);
        else
            log.writeLine(u"Réponse inattendue du service API Urssaf pour la facture N° "_s +
                          invoiceOf(caller) + u", Statut retour Urssaf : "_s + QString::number(status) +
                          u' ' + statusText);
        return status;
    }
    QString reason;
    const std::optional<JsonValue> json = echange::readAnswer(answer.body, &reason);
    if ((status == 400 || status == 500) && json) {
        log.writeLine(technicalLine);
        for (const QString &line : echange::errorLines(*json))
            log.writeLine(line);
        if (MessageDlgInfoAsk(context.ui, kVoirErreurs))
            context.ui.showLog(kTitreErreurs, log.path());
        // A 400 was not processed; after a 500 URSSAF may still have recorded the request, which
        // stays marked so that the next send asks first. Either way the run did not do what it was asked.
        if (status == 400)
            MessageDlgErreur(
                context.ui,
                u"Votre demande de paiement n'a pas été transmise : le service API Urssaf a répondu en "
                u"erreur (statut %1). Réessayez ultérieurement ; si le problème persiste, contactez "
                u"l'Urssaf."_s.arg(status));
        else
            MessageDlgErreur(context.ui,
                             u"Le service API Urssaf a répondu en erreur (statut %1). "_s.arg(status) +
                                 lignesdp::EnvoiIncertain.arg(numeros.join(u", "_s)));
        return status;
    }
    log.writeLine(u"Réponse inattendue du service API Urssaf, Statut retour Urssaf : "_s +
                  QString::number(status) + u' ' + statusText);
    throw Error(
        u"Le service API Urssaf a répondu de façon inattendue (statut %1 %2%3) : votre demande de paiement "
        u"a peut-être été reçue. Elle ne sera pas envoyée une seconde fois : transmettez-la de nouveau "
        u"plus tard ou lancez « Obtenir les informations sur mes demandes de paiement », qui demanderont "
        u"d'abord à l'URSSAF si elle l'a enregistrée."_s.arg(status)
            .arg(statusText, json ? QString() : u", "_s + reason));
}

} // namespace

void RetrouverEnvoisInacheves(UrssafContext &context, const QString &apikey)
{
    const std::vector<int> demandes = lignesdp::demandesMarquees(context.data.db());
    if (demandes.empty())
        return;
    ExchangeLog log(context.logFolder, logprefix::SearchDemandes, context.clock.now());
    log.hideSecret(apikey);
    for (const int id : demandes) {
        std::optional<lignesdp::ReservationEnvoi> reservation;
        try {
            reservation.emplace(context.data.db(), id);
        } catch (const Error &) {
            continue; // another workstation is sending it now
        }
        const std::vector<db::Row> marquees = reservation->aRetrouver();
        if (marquees.empty())
            continue;
        const Recuperation r = retrouver(context, apikey, marquees, log);
        reservation->liberer(r.absentes);
        for (const QString &num : r.absentes)
            log.writeLine(u"Demande de paiement pour la facture N° "_s + num +
                          u" inconnue de l'URSSAF : elle peut être transmise de nouveau"_s);
        if (!r.indecises.isEmpty())
            log.writeLine(lignesdp::EnvoiIncertain.arg(r.indecises.join(u", "_s)));
    }
    context.ui.logWritten(log.path());
}

void EnvoiDdePaiement(UrssafContext &context, const DdePaiementCaller &caller, const QString &apikey,
                      const QString &client_id, const QDate &Datenaiss, int idDemande)
{
    ExchangeLog log(context.logFolder, logprefix::EnvoiDemandes, context.clock.now());
    log.hideSecret(apikey);
    envoyer(context, caller, apikey, client_id, log, Datenaiss, idDemande, Mode::Single, nullptr);
    context.ui.logWritten(log.path());
}

int EnvoiDdePaiementMasse(UrssafContext &context, const DdePaiementCaller &caller, const QString &apikey,
                          const QString &client_id, const ExchangeLog &NomFicLog, const QDate &Datenaiss,
                          int idDemande, std::vector<controle::Anomalie> *refus)
{
    ExchangeLog log = NomFicLog;
    log.hideSecret(apikey);
    return envoyer(context, caller, apikey, client_id, log, Datenaiss, idDemande, Mode::Bulk, refus);
}

QString enteteRefusAvantEnvoi(bool plusieurs)
{
    return plusieurs ? u"Ces factures n'ont pas été transmises, l'URSSAF les refuserait. Corrigez d'abord :"_s
                     : u"La demande de paiement n'a pas été transmise, l'URSSAF la refuserait. Corrigez "
                       u"d'abord :"_s;
}

} // namespace velora
