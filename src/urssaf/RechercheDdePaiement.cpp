#include "urssaf/RechercheDdePaiement.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/UserInterfacePort.h"
#include "data/MBaseFactDev.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/ExchangeLog.h"
#include "urssaf/JsonText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString kTropDeConnexions =
    u"Le service API Urssaf indique une erreur : 429 - trop de connexions, veuillez réessayer ultérieurement"_s;
const QString kSecuriteSuffixe = u" - erreur de sécurité, vous n'êtes pas autorisé à faire une demande de "
                                 u"suivi de vos demandes de paiement, "
                                 u"si le problème persiste contactez l'Urssaf"_s;
const QString kAucuneDonnee = u"Le service API Urssaf indique une erreur : Aucune donnée pour la période "
                              u"concernée, veuillez modifier les dates de sélection."_s;
const QString kTitreErreurs =
    u"Erreur(s) rencontrée(s) lors de l'obtention du statut des demandes de paiement"_s;

constexpr std::size_t kIdentifiantsParRecherche = 10;

[[noreturn]] void unreadable(const QString &what)
{
    throw Error(
        u"La réponse de l'URSSAF à la recherche des demandes de paiement est illisible (%1). Les demandes "
        u"déjà mises à jour le restent ; relancez le traitement plus tard, et si le problème persiste "
        u"contactez l'Urssaf."_s.arg(what));
}

[[noreturn]] void unreadableElement(std::size_t index, const QString &id, const QString &what)
{
    throw Error(
        u"La réponse de l'URSSAF pour la demande de paiement %1 (élément %2 de la réponse) est illisible : "
        u"%3. Aucune demande de cette réponse n'est mise à jour (celles des réponses précédentes le "
        u"restent) ; relancez le traitement plus tard, et si le problème persiste contactez l'Urssaf."_s
            .arg(id.isEmpty() ? u"sans identifiant"_s : id)
            .arg(index + 1)
            .arg(what));
}

// The transfer's amount: absent or null reads as 0; a number written as text is read; anything
// else is no amount, so an invoice is never marked paid with 0 € for a value we could not read.
std::optional<double> amountOf(const JsonValue *value)
{
    if (!value || value->is_null())
        return 0.0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (text.isEmpty())
            return 0.0;
        bool ok = false;
        const double amount = text.toDouble(&ok);
        if (ok)
            return amount;
    }
    return std::nullopt;
}

struct ElementRecherche
{
    QString id;
    QString numFacture;
    QString libelle;
    int code = 0;
    QString codeRejet;
    QString commentaire;
    double mntVirement = 0;
    QDate dateVirement;
};

// Every element of a 200 answer, read before anything is written or asked: an unreadable one further
// on must not leave the user answering credit-note questions for writes that are then undone.
std::vector<ElementRecherche> lireElements(const QByteArray &body)
{
    using ddepaiement::memberAt;
    using ddepaiement::plainText;

    QString reason;
    const std::optional<JsonValue> answer = ddepaiement::readAnswer(body, &reason);
    if (!answer)
        unreadable(reason);
    if (!answer->is_object())
        unreadable(u"un objet JSON était attendu"_s);
    const JsonValue *list = jsonMember(*answer, "infoDemandePaiements");
    if (!list || !list->is_array())
        return {};

    std::vector<ElementRecherche> elements;
    elements.reserve(list->size());
    for (std::size_t index = 0; index < list->size(); ++index) {
        const JsonValue &element = (*list)[index];
        if (!element.is_object())
            unreadableElement(index, {}, u"ce n'est pas un objet JSON"_s);
        ElementRecherche e;
        // Only a non-empty JSON string is an identifier.
        e.id = jsonIdentifier(element, "idDemandePaiement").value_or(QString());
        if (e.id.isEmpty())
            unreadableElement(index, e.id, u"l'identifiant de la demande est absent ou n'est pas un texte"_s);
        // The answer repeats the request as it was sent: its invoice number lets a request whose
        // answer was lost be found again.
        const JsonValue *echo = jsonMember(element, "demandePaiement");
        const JsonValue *numMember = echo ? jsonMember(*echo, "numFactureTiers") : nullptr;
        if (numMember && numMember->is_string())
            e.numFacture = QString::fromStdString(numMember->get<std::string>());

        // statut, infoRejet and infoVirement are read by position: code then libelle, code then
        // commentaire, mntVirement then dateVirement (or dateVirement alone).
        static const JsonValue none = JsonValue::object();
        auto object = [&](std::string_view name) -> const JsonValue & {
            const JsonValue *m = jsonMember(element, name);
            return m && m->is_object() ? *m : none;
        };
        const JsonValue &statut = object("statut");
        const QString codeText = plainText(memberAt(statut, 0, "code")).remove(u'"').trimmed();
        e.libelle = plainText(memberAt(statut, 1, "libelle")).left(30);
        if (codeText.isEmpty())
            unreadableElement(index, e.id, u"le code de statut est absent"_s);
        bool ok = false;
        // A code written "070" is the status 70.
        e.code = codeText.toInt(&ok);
        if (!ok)
            unreadableElement(index, e.id, u"le code de statut « %1 » n'est pas un nombre"_s.arg(codeText));

        const JsonValue &rejet = object("infoRejet");
        e.codeRejet = plainText(memberAt(rejet, 0, "code")).left(30);
        e.commentaire = plainText(memberAt(rejet, 1, "commentaire")).left(200);

        const JsonValue &virement = object("infoVirement");
        const JsonValue *montant = memberAt(virement, 0, "mntVirement");
        const std::optional<double> amount = amountOf(montant);
        if (!amount)
            unreadableElement(index, e.id,
                              u"le montant du virement « %1 » n'est pas un nombre"_s.arg(plainText(montant)));
        e.mntVirement = *amount;
        const QString dateText = plainText(memberAt(virement, montant ? 1 : 0, "dateVirement")).trimmed();
        if (!dateText.isEmpty()) {
            try {
                e.dateVirement = ExtraireDateJSON(dateText);
            } catch (const Error &) {
                unreadableElement(index, e.id,
                                  u"la date de virement « %1 » n'est pas une date"_s.arg(dateText));
            }
        }
        // The invoice cannot be marked paid without a date.
        if (e.code == 70 && !e.dateVirement.isValid())
            unreadableElement(index, e.id, u"la demande est payée mais la date du virement est absente"_s);
        elements.push_back(std::move(e));
    }

    return elements;
}

// The answer stored as a whole, in one transaction: each request's state through MAJ_Dde_Paiement,
// then its invoice validated, cancelled or paid.
// An answer applies to what was asked (`demandes`, when given) or to a row marked as being sent; an
// identifier met twice in it says nothing sure about either row.
void enregistrer(UrssafContext &context, const std::vector<ElementRecherche> &elements,
                 const QSet<QString> *demandes = nullptr)
{
    TMdBaseFactDev &data = context.data;
    QHash<QString, int> vus;
    for (const ElementRecherche &e : elements)
        ++vus[e.id];
    // One commit for the whole answer, which is stored entirely or not at all.
    TMdBaseFactDev::Lot lot(data);
    for (const ElementRecherche &e : elements) {
        if (vus.value(e.id) > 1)
            continue;
        if (demandes && !demandes->contains(e.id) && !data.QrDdePaiement(e.id).empty())
            continue;
        // A request unknown here has been reported to the user; no invoice is touched for it.
        if (!data.MAJ_Dde_Paiement(e.id, e.numFacture, e.libelle, context.clock.now(),
                                   e.dateVirement.isValid() ? QDateTime(e.dateVirement, QTime(0, 0))
                                                            : QDateTime(),
                                   e.mntVirement, e.code, e.commentaire, e.codeRejet))
            continue;

        switch (e.code) {
        case 10:
        case 20:
        case 30:
        case 50:
            data.MAJ_Facture_Validation(e.id);
            break;
        case 40:
        case 110:
            data.Maj_Facture_Annulation(e.id);
            break;
        case 70:
            data.MAJ_Facture_Payee(e.id, e.mntVirement, e.dateVirement);
            break;
        default:
            break;
        }
    }
    lot.valider();
}

const QList<QPair<QByteArray, QByteArray>> kEntetes = {
    {"Content-Type", "application/json"},
    {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
    {"Accept-Charset", "utf-8, *;q=0.8"}};

// A search call ready to go: its identifiers (the next ten still at "F") marked "T", its body written
// to its log.
struct Recherche
{
    ExchangeLog log;
    QString corps;
    QSet<QString> demandes; // the identifiers asked for
};

Recherche preparer(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                   const QDateTime &DateFin)
{
    ExchangeLog log(context.logFolder, logprefix::SearchDemandes, context.clock.now());
    log.hideSecret(ApiKey);

    JsonValue ids = JsonValue::array();
    QSet<QString> demandes;
    for (TMdBaseFactDev::IdDP &record : context.data.CdsIdDP) {
        if (ids.size() == kIdentifiantsParRecherche)
            break;
        if (record.TRAITE == u"F"_s) {
            ids.push_back(jsonString(record.ID));
            demandes.insert(record.ID);
            record.TRAITE = u"T"_s;
        }
    }
    JsonValue body = JsonValue::object();
    body["dateDebut"] = jsonString(FormaterDateJSONInfosDdeDebut(DateDebut));
    body["dateFin"] = jsonString(FormaterDateJSONInfosDdeFin(DateFin));
    body["idDemandePaiements"] = std::move(ids);
    const QString text = jsonText(body);
    log.writeLine(text);
    context.ui.logWritten(log.path());
    return {std::move(log), text, std::move(demandes)};
}

bool resteATraiter(const UrssafContext &context)
{
    return std::any_of(context.data.CdsIdDP.begin(), context.data.CdsIdDP.end(),
                       [](const TMdBaseFactDev::IdDP &r) { return r.TRAITE == u"F"_s; });
}

// The elements of a 200 answer. Any other status is told to the user: it ends the action
// (SilentAbort), or, for a list of errors, offers to show it and returns nothing.
std::optional<std::vector<ElementRecherche>> conclure(UrssafContext &context, const ExchangeLog &log,
                                                      const HttpResponse &answer)
{
    const int status = answer.status;
    if (status == 200)
        return lireElements(answer.body);
    QString reason;
    const std::optional<JsonValue> json = ddepaiement::readAnswer(answer.body, &reason);
    if (json && (status == 400 || status == 500))
        for (const QString &line : ddepaiement::errorLines(*json))
            log.writeLine(line);
    if (status == 429) {
        MessageDlgErreur(context.ui, kTropDeConnexions);
        throw SilentAbort{};
    }
    if (status == 401 || status == 403 || status == 512) {
        MessageDlgErreur(context.ui, u"Le service API Urssaf indique une erreur : "_s +
                                         QString::number(status) + kSecuriteSuffixe);
        throw SilentAbort{};
    }
    if (status == 400) {
        // ERR_RECHERCHE_VIDE: none of the identifiers asked for is known for the period.
        MessageDlgErreur(context.ui, kAucuneDonnee);
        throw SilentAbort{};
    }
    if (status == 500 && json) {
        if (MessageDlgInfoAsk(context.ui,
                              u"Le service API Urssaf indique des erreurs, voulez-vous les visualiser"_s))
            context.ui.showLog(kTitreErreurs, log.path());
        return std::nullopt;
    }
    log.writeLine(u"Réponse inattendue du service API Urssaf, Statut retour Urssaf : "_s +
                  QString::number(status) + u' ' + httpStatusText(answer));
    unreadable(
        u"statut %1 %2%3"_s.arg(status).arg(httpStatusText(answer), json ? QString() : u", "_s + reason));
}

} // namespace

void ReadJSONOP(UrssafContext &context, const QString &StrJson)
{
    enregistrer(context, lireElements(StrJson.toUtf8()));
}

void ObtenirDdePaiement(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin)
{
    const Recherche recherche = preparer(context, ApiKey, DateDebut, DateFin);
    const HttpResponse answer =
        ddepaiement::post(context, urssafpath::Rechercher, ApiKey, recherche.corps, kEntetes);
    if (const auto elements = conclure(context, recherche.log, answer))
        enregistrer(context, *elements, &recherche.demandes);
}

void SuivreDdePaiements(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin, const std::function<void()> &avantAppel)
{
    std::optional<Recherche> suivante; // a call already on its way, with its transfer
    std::unique_ptr<HttpPending> enRoute;
    do {
        if (!suivante) {
            avantAppel();
            suivante = preparer(context, ApiKey, DateDebut, DateFin);
        }
        const Recherche recherche = std::move(*suivante);
        suivante.reset();
        const HttpResponse answer = ddepaiement::post(context, urssafpath::Rechercher, ApiKey,
                                                      recherche.corps, kEntetes, std::move(enRoute));
        const auto elements = conclure(context, recherche.log, answer);
        if (!elements)
            continue;
        // The answer was read whole: the next call goes out now and travels while it is stored. If
        // storing fails, that call is stopped and its answer dropped (a search changes nothing). A
        // cancellation asks the user about a credit note, who may stop the run there: the next call
        // then waits, so that none is sent for a run that ends.
        const bool demandeALUtilisateur =
            std::any_of(elements->begin(), elements->end(),
                        [](const ElementRecherche &e) { return e.code == 40 || e.code == 110; });
        if (resteATraiter(context) && !demandeALUtilisateur) {
            avantAppel();
            suivante = preparer(context, ApiKey, DateDebut, DateFin);
            enRoute =
                ddepaiement::commencer(context, urssafpath::Rechercher, ApiKey, suivante->corps, kEntetes);
        }
        enregistrer(context, *elements, &recherche.demandes);
    } while (suivante || resteATraiter(context));
}

} // namespace velora
