/*
 * Registers a client with URSSAF: corpsInscription turns ArgumentsInscription into the JSON body,
 * and incrireclient posts it through echange::envoyer and acts on the status. For a 200 answer,
 * idClient is checked, stored with a SAP_INSCLI_RETOUR row through enregistrerInscriptionAcceptee,
 * and returned. A 400 or 500 answer is read by ReadJSON, which stores one row and writes log lines
 * per error before the user sees the errors. Statuses refused by arreterSiRefus or not handled end
 * with SilentAbort after a message. Each path that returns an empty string has first shown the
 * user its own message.
 */
#include "urssaf/Inscription.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/ExchangeLog.h"
#include "base/UStdCom1.h"
#include "base/UserInterfacePort.h"
#include "data/MBaseFactDev.h"
#include "urssaf/Echange.h"
#include "urssaf/JsonText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString kMsgSucces =
    u"L'inscription de votre client a été réalisée avec succès, vous pouvez l'informer qu'il "
    u"va recevoir un courriel pour valider son inscription"_s;
const QString kRefusErreurs = u"L'URSSAF a refusé l'inscription de votre client :"_s;
const QString kQuestionJournal = u"Voulez-vous voir le journal complet de l'échange ?"_s;
const QString kMsgIllisible200 =
    u"La réponse de l'URSSAF à l'inscription de votre client est illisible (code 200) : "
    u"l'inscription a peut-être été enregistrée par l'URSSAF sans que son identifiant "
    u"puisse être lu. Votre client n'est pas marqué comme inscrit ; vérifiez auprès de "
    u"l'Urssaf avant de renvoyer son inscription."_s;
const QString kTitreErreurs = u"Erreur(s) rencontrée(s) lors de l'inscription de votre client"_s;

// Widths of the SAP_INSCLI_RETOUR text columns: longer values are cut rather than refused by the
// database (a quoted code such as "ERR_DGFIP_R2P_INCONNU" already exceeds its 20 characters).
constexpr int kLargeurDataSend = 1000;
constexpr int kLargeurCode = 20;
constexpr int kLargeurMessage = 255;
constexpr int kLargeurStatutLib = 50;

// One known refusal code and the log lines that explain it. ReadJSON compares code as is with the
// code it reads, so the quotes are part of the key.
struct Explication
{
    QString code; // in its quoted form, as read from the answer
    QStringList lignes;
};

// The refusals the user can act upon, with what to tell them. The service spells the taxed-period
// code IMPOTPART; the older IMPOPART spelling is kept so either is explained.
const std::vector<Explication> &explications()
{
    // Built on the first call and shared afterwards; each text carries its own quotation marks, as
    // it is written to the log.
    static const QStringList r2p = {
        u"\"Les données saisies \"Civilité\", \"Nom de naissance\", \"Nom d'usage\", \"Prénom(s)\", \"Date "
        u"de "
        u"naissance\", \"Pays de naissance\" et \"Commune de naissance\" n'ont pas permis aux services "
        u"fiscaux "
        u"d'identifier votre client particulier.\""_s,
        u"\"Vérifier les données avec votre client ou demander lui de contacter son centre des impôts afin "
        u"qu'il "
        u"puisse vous indiquer les éléments par lesquels il est connu de l'administration fiscale.\""_s};
    static const QStringList impotPart = {
        u"\"Aucune période taxée n'est retournée pour votre client après appel à l'API DGFiP \"ImpotPart\". "
        u"Votre "
        u"client ne peut pas avoir accès à l'avance immédiate de crédit d'impôt pour la période.\""_s,
        u"\"Rééssayer d'inscrire votre client après le 1er août de cette année ou après le 1er janvier de "
        u"l'année prochaine.\""_s};
    static const QStringList contact = {u"\"Vérifiez avec votre client si le numéro de téléphone ou le mail "
                                        u"n'ont pas déjà été utilisé pour une "
                                        u"autre inscription au service de l'avance immédiate\""_s};
    // ReadJSON searches this in order, and each matching entry adds its lines; both spellings
    // point at the same list.
    static const std::vector<Explication> table = {
        {u"\"ERR_DGFIP_R2P_INCONNU\""_s, r2p},
        {u"\"ERR_DGFIP_IMPOPART_INCONNU\""_s, impotPart},
        {u"\"ERR_DGFIP_IMPOTPART_INCONNU\""_s, impotPart},
        {u"\"ERR_CONTACT\""_s, contact},
    };
    return table;
}

// Example: "05/03/1980" passes the first format and "5/3/1980" the second, both giving 5 March
// 1980; "1980-03-05" fails both. The Error is raised while corpsInscription builds the body,
// before the log header is written and before anything is sent.
QDate dateNaissance(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &format : {u"dd/MM/yyyy"_s, u"d/M/yyyy"_s}) {
        const QDate date = QDate::fromString(t, format);
        if (date.isValid())
            return date;
    }
    throw Error(
        u"La date de naissance « %1 » de votre client n'est pas une date valide : saisissez-la sous la "
        u"forme jj/mm/aaaa puis recommencez l'inscription."_s.arg(text));
}

// The street number goes out as a JSON number. One that is not made of digits alone ("12 bis")
// could not be written as a number and is sent as text.
JsonValue numeroVoie(const QString &text)
{
    // Example: "12" goes out as the number 12, and so does "0012". "12 bis" fails the number test,
    // as does a digit string too large for an unsigned 64-bit value, so both go out as text. A
    // blank number goes out as an empty string.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return "";
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    const bool digitsOnly = std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (ok && digitsOnly)
        return n;
    return jsonString(t);
}

// A refusal's errors stored at most: each one is a row, and no real answer comes near it; the log
// keeps the whole count.
constexpr std::size_t kErreursEnregistrees = 100;

// The errors of a refusal: the answer's array; a single object (a technical failure) is one error
// unless it carries its own "errors" list.
std::vector<JsonValue> elementsErreur(const QString &strJson)
{
    // An array gives each of its elements. An object gives the elements of its errors list when
    // jsonErrors finds one, otherwise the object itself. Anything else, unreadable text included,
    // throws; ReadJSON calls this before storing anything.
    const std::optional<JsonValue> json = parseJson(strJson.toUtf8());
    if (json && json->is_array())
        return std::vector<JsonValue>(json->begin(), json->end());
    if (json && json->is_object()) {
        if (const JsonValue *errors = jsonErrors(*json))
            return std::vector<JsonValue>(errors->begin(), errors->end());
        return {*json};
    }
    throw Error(
        u"La réponse de l'URSSAF à l'inscription de votre client est illisible : aucune erreur n'a pu "
        u"être lue. Réessayez dans quelques minutes ; si le problème persiste, contactez l'Urssaf."_s);
}

// URSSAF's errors as the user reads them: one line per error, its message and its description.
QString listeErreurs(const std::vector<JsonValue> &elements)
{
    constexpr std::size_t kLignesMontrees = 10; // the log holds them all
    // Strings are decoded, other values are shown as JSON text, and whitespace is collapsed; a
    // missing or null member gives an empty string.
    auto texte = [](const JsonValue &e, std::string_view name) {
        const JsonValue *m = jsonMember(e, name);
        if (!m || m->is_null())
            return QString();
        return (m->is_string() ? QString::fromStdString(m->get<std::string>()) : jsonValueText(*m))
            .simplified();
    };
    QStringList lignes{kRefusErreurs};
    // At most ten errors are listed. Example: thirteen errors give ten lines followed by "… et 3
    // autres erreurs, dans le journal".
    for (std::size_t i = 0; i < elements.size() && i < kLignesMontrees; ++i) {
        const QString message = texte(elements[i], "message");
        const QString description = texte(elements[i], "description");
        // The line is the message, or the code when there is no message, followed by " : " and the
        // description when it is non-empty and different. Example: message "Nom invalide" and
        // description "vide" give "- Nom invalide : vide".
        QString ligne = message.isEmpty() ? texte(elements[i], "code") : message;
        if (!description.isEmpty() && description != ligne)
            ligne = ligne.isEmpty() ? description : ligne + u" : "_s + description;
        lignes << u"- "_s + (ligne.isEmpty() ? u"erreur sans détail"_s : ligne);
    }
    if (elements.size() > kLignesMontrees)
        lignes << u"- … et %1 autres erreurs, dans le journal"_s.arg(elements.size() - kLignesMontrees);
    return lignes.join(u'\n');
}

// Only an array or an object counts. A JSON string or number, an empty body or non-JSON text sends
// a 400/500 answer to the generic error instead of ReadJSON.
bool isJsonAnswer(const QByteArray &body)
{
    const std::optional<JsonValue> json = parseJson(body);
    return json && (json->is_array() || json->is_object());
}

// One SAP_INSCLI_RETOUR row. DATA_SEND and STATUT_RETOUR_LIB are cut to their column widths, and
// the three error columns stay empty here; ReadJSON fills them for each refusal.
db::Params ligneRetour(const QString &cliCode, int id, int orderId, const QDateTime &date,
                       const QString &dataSend, int statut, const QString &statutLib)
{
    return {{u"CLI_CODE"_s, cliCode},
            {u"ID"_s, id},
            {u"ORDER_ID"_s, orderId},
            {u"DATE_DDE_INSCRIPTION"_s, date},
            {u"DATA_SEND"_s, dataSend.left(kLargeurDataSend)},
            {u"STATUT_RETOUR"_s, statut},
            {u"STATUT_RETOUR_LIB"_s, statutLib.left(kLargeurStatutLib)},
            {u"CODE_MESSAGE_ERREUR"_s, QString()},
            {u"MESSAGE_ERREUR"_s, QString()},
            {u"DESCRIPTION"_s, QString()}};
}

} // namespace

QString corpsInscription(const ArgumentsInscription &a)
{
    // A blank commune code goes out as an empty string rather than through StrFill.
    const QString codeCommune = a.CodeCommune.trimmed().isEmpty() ? QString() : StrFill(a.CodeCommune, 5);

    JsonValue adresse = JsonValue::object();
    adresse["codeCommune"] = jsonString(codeCommune);
    adresse["codePays"] = "99100";
    adresse["codePostal"] = jsonString(a.CodePostal);
    adresse["codeTypeVoie"] = jsonString(a.CodeTypeVoie);
    adresse["complement"] = jsonString(a.Complement);
    adresse["lettreVoie"] = jsonString(a.LettreVoie);
    adresse["libelleVoie"] = jsonString(a.LibelleVoie);
    adresse["lieuDit"] = jsonString(a.LieuDit);
    adresse["numeroVoie"] = numeroVoie(a.NumeroVoie);
    adresse["libelleCommune"] = jsonString(a.LibelleCommune);

    JsonValue banque = JsonValue::object();
    banque["bic"] = jsonString(a.bic);
    banque["iban"] = jsonString(a.iban);
    banque["titulaire"] = jsonString(a.Titulaire);

    JsonValue lieu = JsonValue::object();
    lieu["codePaysNaissance"] = jsonString(a.CodePaysNaissance);
    // The birth commune and department go out only when a birth commune code is given; otherwise
    // lieuNaissance holds the birth country alone.
    if (!a.CodeCommuneNaissance.isEmpty()) {
        JsonValue commune = JsonValue::object();
        commune["codeCommune"] = jsonString(StrFill(a.CodeCommuneNaissance, 3));
        commune["libelleCommune"] = jsonString(a.LibelleCommuneNaissance);
        lieu["communeNaissance"] = commune;
        lieu["departementNaissance"] = jsonString(StrFill(a.DepartementNaissance, 3));
    }

    JsonValue body = JsonValue::object();
    body["adresseMail"] = jsonString(a.Mail);
    body["adressePostale"] = adresse;
    body["civilite"] = jsonString(a.Civilite);
    body["coordonneeBancaire"] = banque;
    // dateNaissance may throw here, which stops the registration before any call is made.
    body["dateNaissance"] = jsonString(FormaterDateJSON(dateNaissance(a.DateNaissance)));
    body["lieuNaissance"] = lieu;
    body["nomNaissance"] = jsonString(a.NomNaissance);
    body["nomUsage"] = jsonString(a.NomUsage);
    body["numeroTelephonePortable"] = jsonString(a.NumeroTelephonePortable);
    body["prenoms"] = jsonString(a.Prenoms);
    return jsonText(body);
}

// StatutCode fills STATUT_RETOUR and the status text StatutRetour fills STATUT_RETOUR_LIB, in
// every row written for this answer.
void ReadJSON(UrssafContext &context, const QString &StrJson, const QString &CliCode,
              const QString &StatutRetour, const QString &DataSend, const QString &NomFicLog, int StatutCode)
{
    // Read whole before anything is written: an unreadable answer leaves no half of its errors behind.
    const std::vector<JsonValue> elements = elementsErreur(StrJson);

    // All rows of one answer share the identifier from ID_SAP_RETOUR and the same time, with
    // ORDER_ID counting 1, 2, … in answer order. Example: 120 errors give 100 rows, ORDER_ID 1 to
    // 100, plus a log line saying that only the first 100 of the 120 are stored.
    const int id = context.data.ID_SAP_RETOUR(CliCode);
    const QDateTime maintenant = context.clock.now();
    int n = 0;
    for (const JsonValue &element : elements) {
        if (std::size_t(n) == kErreursEnregistrees)
            break;
        ++n;
        const QString code = jsonMemberText(element, "code");
        const QString message = jsonMemberText(element, "message");
        const QString description = jsonMemberText(element, "description");

        db::Params row = ligneRetour(CliCode, id, n, maintenant, DataSend, StatutCode, StatutRetour);
        row[u"CODE_MESSAGE_ERREUR"_s] = code.left(kLargeurCode);
        row[u"MESSAGE_ERREUR"_s] = message.left(kLargeurMessage);
        row[u"DESCRIPTION"_s] = description.left(kLargeurMessage);
        context.data.postSAPInsCliRetour(row);

        // Each error goes to the log as code, message and description, followed by the explanation
        // lines of every table entry whose code it matches.
        LogLineArticle(NomFicLog, code);
        LogLineArticle(NomFicLog, message);
        LogLineArticle(NomFicLog, description);
        for (const Explication &e : explications())
            if (code == e.code)
                for (const QString &ligne : e.lignes)
                    LogLineArticle(NomFicLog, ligne);
    }
    if (elements.size() > kErreursEnregistrees)
        LogLineArticle(NomFicLog, u"%1 erreurs dans la réponse : seules les %2 premières sont enregistrées."_s
                                      .arg(elements.size())
                                      .arg(kErreursEnregistrees));
}

// The API key is hidden from the log before anything is written, and the body is built before the
// header. Under envoyer's contract, the access's current token replaces arguments.ApiKey as the
// bearer; the call waits 60 s instead of the default five minutes.
QString incrireclient(UrssafContext &context, const ArgumentsInscription &arguments)
{
    const QDateTime debut = context.clock.now();
    ExchangeLog log(context.logFolder, logprefix::Inscription, debut);
    log.hideSecret(arguments.ApiKey);

    const QString corps = corpsInscription(arguments);

    const echange::Appel appel{urssafpath::Particulier,
                               arguments.ApiKey,
                               corps,
                               {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                               60000};

    // The log path is given to the user interface before the call, whatever the call's outcome.
    log.writeHeader(context.clock.now(), logtitle::Inscription);
    context.ui.logWritten(log.path());

    // A transport failure (no connection, time-out) propagates: the log holds the header only.
    const HttpResponse answer = echange::envoyer(context, appel);
    // Statuses 401, 403, 429 and 512 end here with a message and SilentAbort, before the switch.
    echange::arreterSiRefus(context, answer.status, u"faire une inscription client");
    const QString statut = httpStatusText(answer);

    switch (answer.status) {
    case 200: {
        // A 200 answer that is unreadable or not an object throws Error before anything is logged
        // or stored; its message tells the user the registration may exist at URSSAF.
        const std::optional<JsonValue> json = parseJson(answer.body);
        if (!json || !json->is_object())
            throw Error(kMsgIllisible200);
        // The answer goes to the log before anything is committed: whatever happens next, the
        // identifier URSSAF gave can be found again.
        log.writeLine(QString::fromUtf8(answer.body));
        const JsonValue *member = jsonMember(*json, "idClient");
        // A missing idClient, a null one, or a string that jsonIdentifier rejects ends here with a
        // message and an empty result. A number, boolean or object passes this test and then makes
        // the next jsonIdentifier fail, which throws kMsgIllisible200.
        if (!member || member->is_null() || (member->is_string() && !jsonIdentifier(*json, "idClient"))) {
            MessageDlgErreur(
                context.ui,
                u"L'URSSAF a accepté l'inscription de votre client sans renvoyer son identifiant : "
                u"votre client n'est pas marqué comme inscrit. Vérifiez auprès de l'Urssaf avant "
                u"de renvoyer son inscription."_s);
            return {};
        }
        // Only a JSON string is an identifier: null, false, a number or an object is no answer.
        const std::optional<QString> idClient = jsonIdentifier(*json, "idClient");
        if (!idClient)
            throw Error(kMsgIllisible200);
        // An identifier longer than the column can hold is refused, not cut, and the message gives
        // the log path for support.
        if (idClient->size() > TMdBaseFactDev::kLargeurIdClientUrssaf) {
            MessageDlgErreur(
                context.ui,
                u"L'URSSAF a renvoyé pour votre client un identifiant de %1 caractères, plus long que les %2 "
                u"que la base peut conserver : rien n'a été enregistré. L'identifiant complet est dans le "
                u"journal « %3 » ; transmettez-le au support et ne renvoyez pas l'inscription."_s
                    .arg(idClient->size())
                    .arg(TMdBaseFactDev::kLargeurIdClientUrssaf)
                    .arg(log.path()));
            return {};
        }
        // The accepted registration's row has ORDER_ID 1, the 200 status and its text, and empty
        // error columns. Only db::DbError is caught here and turned into a message naming the
        // identifier and the log; other exceptions go up.
        const int id = context.data.ID_SAP_RETOUR(arguments.CliCode);
        try {
            context.data.enregistrerInscriptionAcceptee(
                ligneRetour(arguments.CliCode, id, 1, context.clock.now(), corps, answer.status, statut),
                arguments.CliCode, *idClient);
        } catch (const db::DbError &e) {
            MessageDlgErreur(
                context.ui,
                u"L'URSSAF a inscrit votre client sous l'identifiant %1, mais il n'a pas pu être enregistré "
                u": "
                u"%2 Rien n'a été enregistré ; l'identifiant est dans le journal « %3 ». Transmettez-le au "
                u"support et ne renvoyez pas l'inscription."_s.arg(*idClient, e.message(), log.path()));
            return {};
        }
        MessageDlgInfo(context.ui, kMsgSucces);
        return *idClient;
    }
    case 400:
    case 500: {
        // A 400 or 500 body that is not a JSON array or object gives ReadJSON nothing to store, so
        // a generic Error naming the status is thrown.
        if (!isJsonAnswer(answer.body)) {
            throw Error(
                u"Le service API Urssaf indique une erreur : %1 %2, sans détail lisible (réponse vide "
                u"ou illisible). Votre client n'est pas inscrit ; vérifiez ses données puis réessayez "
                u"dans quelques minutes, et contactez l'Urssaf si le problème persiste."_s.arg(
                    QString::number(answer.status), statut));
        }
        const QString strJson = QString::fromUtf8(answer.body);
        // ReadJSON stores and logs before the dialog is shown; elementsErreur reads the same text
        // again to build the list the user sees.
        ReadJSON(context, strJson, arguments.CliCode, statut, corps, log.path(), answer.status);
        if (MessageDlgInfoAsk(context.ui, listeErreurs(elementsErreur(strJson)), kQuestionJournal))
            context.ui.showLog(kTitreErreurs, log.path());
        return {};
    }
    default:
        // A gateway in trouble (502, 503, 504) or a status the service does not document: nothing
        // was recorded by URSSAF that we could read, and nothing is stored here.
        log.writeLine(u"Réponse inattendue du service API Urssaf, Statut retour Urssaf : "_s +
                      QString::number(answer.status) + u' ' + statut);
        // An empty status text is shown as "(sans texte)"; SilentAbort then ends the action once
        // the message has been shown.
        MessageDlgErreur(
            context.ui, u"Le service API Urssaf indique une erreur : %1 %2. Votre client n'est pas inscrit : "
                        u"réessayez plus tard ; si le problème persiste, contactez l'Urssaf."_s.arg(
                            QString::number(answer.status), statut.isEmpty() ? u"(sans texte)"_s : statut));
        throw SilentAbort{};
    }
}

} // namespace velora
