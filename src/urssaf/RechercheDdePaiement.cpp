#include "urssaf/RechercheDdePaiement.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/ExchangeLog.h"
#include "base/UFormat.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/JsonText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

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

// No request of home services comes near this: a larger transfer is a value gone wrong.
constexpr double kVirementMax = 10'000'000.0;

// The transfer's amount: absent or null reads as 0; a number written as text is read; anything
// else, and a negative, infinite or absurdly large amount, is no amount, so an invoice is never
// marked paid for a value we could not read.
std::optional<double> amountOf(const JsonValue *value)
{
    if (!value || value->is_null())
        return 0.0;
    std::optional<double> amount;
    if (value->is_number()) {
        amount = value->get<double>();
    } else if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (text.isEmpty())
            return 0.0;
        bool ok = false;
        const double read = text.toDouble(&ok);
        if (ok)
            amount = read;
    }
    if (amount && (!std::isfinite(*amount) || *amount < 0 || *amount > kVirementMax))
        return std::nullopt;
    return amount;
}

// An amount in cents, for comparisons that must not depend on binary fractions.
qint64 centimes(double euros)
{
    return qint64(std::llround(euros * 100));
}

QString euros(double value)
{
    return formatNumber(value, FormatMontantEuro);
}

QString libelleStatutInconnu(int code)
{
    return u"Statut inconnu (%1)"_s.arg(code);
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
    bool montantConnu = false; // absent while the transfer is only scheduled
    QDate dateVirement;
};

// Every element of a 200 answer, read before anything is written or asked: an unreadable one further
// on must not leave the user answering credit-note questions for writes that are then undone.
std::vector<ElementRecherche> lireElements(const UrssafContext &context, const QByteArray &body)
{
    using echange::memberAt;
    using echange::plainText;

    QString reason;
    const std::optional<JsonValue> answer = echange::readAnswer(body, &reason);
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
            unreadableElement(
                index, e.id,
                u"le montant du virement « %1 » n'est pas un montant possible"_s.arg(plainText(montant)));
        e.mntVirement = *amount;
        e.montantConnu = montant && !montant->is_null() && !plainText(montant).trimmed().isEmpty();
        const QString dateText = plainText(memberAt(virement, montant ? 1 : 0, "dateVirement")).trimmed();
        if (!dateText.isEmpty()) {
            try {
                e.dateVirement = ExtraireDateJSON(dateText);
            } catch (const Error &) {
                unreadableElement(index, e.id,
                                  u"la date de virement « %1 » n'est pas une date"_s.arg(dateText));
            }
        }
        // A transfer is dated when it is made or scheduled: not years ahead, nor before the scheme.
        if (e.dateVirement.isValid() &&
            (e.dateVirement > context.clock.today().addYears(1) || e.dateVirement.year() < 2000))
            unreadableElement(index, e.id,
                              u"la date de virement « %1 » n'est pas une date possible"_s.arg(dateText));
        // The invoice cannot be marked paid without a date.
        if (e.code == 70 && !e.dateVirement.isValid())
            unreadableElement(index, e.id, u"la demande est payée mais la date du virement est absente"_s);
        elements.push_back(std::move(e));
    }

    return elements;
}

std::vector<db::Row> lignesDe(TMdBaseFactDev &data, const QString &idDemandePaiement)
{
    return data.dansLot([&](db::Transaction &tr) { return lignesdp::parIdentifiant(tr, idDemandePaiement); });
}

// Each request of the answer stored on its own: its state, committed, then its invoice validated,
// cancelled or paid, committed. A stop further on keeps what was stored before it.
// An answer applies to what was asked (`demandes`, when given) or to a row marked as being sent; an
// identifier met twice in it says nothing sure about either row.
void enregistrer(UrssafContext &context, const std::vector<ElementRecherche> &elements, BilanSuivi &bilan,
                 const QSet<QString> *demandes = nullptr)
{
    TMdBaseFactDev &data = context.data;
    QHash<QString, int> vus;
    for (const ElementRecherche &e : elements)
        ++vus[e.id];
    for (const ElementRecherche &e : elements) {
        if (vus.value(e.id) > 1)
            continue;
        std::vector<db::Row> avant = lignesDe(data, e.id);
        if (demandes && !demandes->contains(e.id) && !avant.empty())
            continue;
        const int statutAvant = avant.empty() ? 0 : avant.front().integer(u"STATUTDEMANDE"_s);
        QString libelle = e.libelle;
        if (libelle.isEmpty())
            libelle = data.RechercheLibStatutDemandeDP(e.code);
        if (libelle.isEmpty())
            libelle = libelleStatutInconnu(e.code);
        {
            TMdBaseFactDev::Lot lot(data);
            // A request unknown here has been reported to the user; no invoice is touched for it.
            if (!data.MAJ_Dde_Paiement(e.id, e.numFacture, libelle, context.clock.now(),
                                       e.dateVirement.isValid() ? QDateTime(e.dateVirement, QTime(0, 0))
                                                                : QDateTime(),
                                       e.mntVirement, e.code, e.commentaire, e.codeRejet))
                continue;
            lot.valider();
        }
        if (avant.empty())
            avant = lignesDe(data, e.id); // an identifier just attached to its row
        const QString facture = avant.empty() ? e.numFacture : avant.front().text(u"NUMFACTURECLIENT"_s);
        if (e.code == statutAvant)
            ++bilan.sansChangement;
        else
            ++bilan.changements[e.code];

        switch (e.code) {
        case 10:
        case 20:
        case 30:
        case 50: {
            TMdBaseFactDev::Lot lot(data);
            data.MAJ_Facture_Validation(e.id);
            lot.valider();
            break;
        }
        case 40:
        case 110:
            try {
                TMdBaseFactDev::Lot lot(data);
                const bool faite = data.Maj_Facture_Annulation(e.id);
                lot.valider();
                if (!faite)
                    bilan.annulationsRefusees << facture;
            } catch (const SilentAbort &) {
                // The user was told why (or closed the entry): this invoice waits for the next
                // follow-up, the other requests go on.
                bilan.annulationsArretees << facture;
            }
            break;
        case 70: {
            // Paid in full only for the amount asked; a transfer still to come has no amount yet.
            if (!e.montantConnu)
                break;
            const double demande = avant.empty() ? e.mntVirement
                                                 : avant.front().number(u"MNTFACTURETTC"_s) -
                                                       avant.front().number(u"MNTACOMPTE"_s);
            if (std::llabs(centimes(e.mntVirement) - centimes(demande)) > 1) {
                bilan.ecarts.push_back({facture, demande, e.mntVirement});
                MessageDlgErreur(
                    context.ui,
                    u"Le virement de l'Urssaf pour la facture N° %1 (%2) ne correspond pas au montant "
                    u"demandé "
                    u"(%3) : écart de %4. La facture n'a pas été marquée réglée : vérifiez ce règlement sur "
                    u"votre espace Urssaf avant de l'enregistrer."_s.arg(
                        facture, euros(e.mntVirement), euros(demande), euros(e.mntVirement - demande)));
                break;
            }
            TMdBaseFactDev::Lot lot(data);
            data.MAJ_Facture_Payee(e.id, e.mntVirement, e.dateVirement);
            lot.valider();
            break;
        }
        default:
            break;
        }
    }
}

QString listeFactures(const QStringList &factures)
{
    return u"N° "_s + factures.join(u", N° "_s);
}

// The invoices whose credit note was not made, once, at the end of the run.
void annoncerAnnulations(UserInterfacePort &ui, const BilanSuivi &bilan)
{
    if (!bilan.annulationsArretees.isEmpty()) {
        const bool une = bilan.annulationsArretees.size() == 1;
        MessageDlgErreur(
            ui,
            (une ? u"La facture %1 refusée ou annulée par l'Urssaf n'a pas été annulée : son avoir n'a pas "
                   u"été créé. Le prochain suivi des demandes de paiement vous proposera à nouveau de le "
                   u"créer."_s
                 : u"Les factures %1 refusées ou annulées par l'Urssaf n'ont pas été annulées : leurs "
                   u"avoirs n'ont pas été créés. Le prochain suivi des demandes de paiement vous proposera "
                   u"à nouveau de les créer."_s)
                .arg(listeFactures(bilan.annulationsArretees)));
    }
    if (!bilan.annulationsRefusees.isEmpty()) {
        const bool une = bilan.annulationsRefusees.size() == 1;
        MessageDlgInfo(
            ui, (une ? u"Vous n'avez pas créé l'avoir de la facture %1 : elle reste non annulée. Le prochain "
                       u"suivi des demandes de paiement vous proposera à nouveau de le créer."_s
                     : u"Vous n'avez pas créé les avoirs des factures %1 : elles restent non annulées. Le "
                       u"prochain suivi des demandes de paiement vous proposera à nouveau de les créer."_s)
                    .arg(listeFactures(bilan.annulationsRefusees)));
    }
}

// A search call ready to go: its identifiers (the next ten still at "F") marked "T", its body written
// to its log.
struct Recherche
{
    ExchangeLog log;
    QString corps;
    QSet<QString> demandes; // the identifiers asked for
};

Recherche preparer(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                   const QDateTime &DateFin, DemandesASuivre &suivies)
{
    ExchangeLog log(context.logFolder, logprefix::SearchDemandes, context.clock.now());
    log.hideSecret(ApiKey);

    JsonValue ids = JsonValue::array();
    QSet<QString> demandes;
    for (const QString &id : suivies.suivantes(kIdentifiantsParRecherche)) {
        ids.push_back(jsonString(id));
        demandes.insert(id);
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

echange::Appel appelRecherche(const QString &token, const Recherche &recherche)
{
    return {urssafpath::Rechercher, token, recherche.corps, ddepaiement::searchHeaders()};
}

// The elements of a 200 answer. Any other status is told to the user: it ends the action
// (SilentAbort), or, for a list of errors, offers to show it and returns nothing.
std::optional<std::vector<ElementRecherche>> conclure(UrssafContext &context, const Recherche &recherche,
                                                      const HttpResponse &answer, BilanSuivi &bilan)
{
    const ExchangeLog &log = recherche.log;
    const int status = answer.status;
    if (status == 200)
        return lireElements(context, answer.body);
    QString reason;
    const std::optional<JsonValue> json = echange::readAnswer(answer.body, &reason);
    if (json && (status == 400 || status == 500))
        for (const QString &line : echange::errorLines(*json))
            log.writeLine(line);
    echange::arreterSiRefus(context, status, u"faire une demande de suivi de vos demandes de paiement");
    if (status == 400) {
        // ERR_RECHERCHE_VIDE: none of the identifiers asked for is known for the period.
        MessageDlgErreur(context.ui, kAucuneDonnee);
        throw SilentAbort{};
    }
    if (status == 500 && json) {
        ++bilan.appelsEnErreur;
        bilan.demandesSansReponse += int(recherche.demandes.size());
        if (!bilan.statutsEnErreur.contains(status))
            bilan.statutsEnErreur << status;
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
    BilanSuivi bilan;
    enregistrer(context, lireElements(context, StrJson.toUtf8()), bilan);
    annoncerAnnulations(context.ui, bilan);
}

int BilanSuivi::repondues() const
{
    int n = sansChangement;
    for (const auto &[statut, nombre] : changements)
        n += nombre;
    return n;
}

QStringList DemandesASuivre::suivantes(int nombre)
{
    const QStringList out = m_identifiants.mid(m_suivante, nombre);
    m_suivante += out.size();
    return out;
}

void ObtenirDdePaiement(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin, DemandesASuivre &demandes)
{
    BilanSuivi bilan;
    const Recherche recherche = preparer(context, ApiKey, DateDebut, DateFin, demandes);
    const HttpResponse answer = echange::post(context, appelRecherche(ApiKey, recherche));
    if (const auto elements = conclure(context, recherche, answer, bilan))
        enregistrer(context, *elements, bilan, &recherche.demandes);
    annoncerAnnulations(context.ui, bilan);
}

namespace {

QString statuts(const QList<int> &codes)
{
    QStringList out;
    for (const int c : codes)
        out << QString::number(c);
    return (codes.size() == 1 ? u"statut "_s : u"statuts "_s) + out.join(u", "_s);
}

// A run that could not do all it was asked says so, and what it did.
void annoncerFin(UserInterfacePort &ui, const BilanSuivi &bilan)
{
    annoncerAnnulations(ui, bilan);
    if (bilan.appelsEnErreur == 0)
        return;
    if (bilan.appelsEnErreur == bilan.appels && bilan.repondues() == 0) {
        MessageDlgErreur(
            ui, u"Le service API Urssaf a répondu en erreur (%1) à chaque recherche : aucune demande "
                u"de paiement n'a été mise à jour. Relancez le traitement plus tard ; si le problème "
                u"persiste, contactez l'Urssaf."_s.arg(statuts(bilan.statutsEnErreur)));
        return;
    }
    MessageDlgErreur(
        ui, u"Le service API Urssaf a répondu en erreur (%1) à %2 recherche(s) sur %3 : %4 demande(s) de "
            u"paiement n'ont pas été mises à jour, les %5 autres l'ont été. Relancez le traitement plus tard "
            u"pour les suivre."_s.arg(statuts(bilan.statutsEnErreur))
                .arg(bilan.appelsEnErreur)
                .arg(bilan.appels)
                .arg(bilan.demandesSansReponse)
                .arg(bilan.repondues()));
}

} // namespace

void SuivreDdePaiements(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin, DemandesASuivre &demandes,
                        const std::function<void()> &avantAppel, BilanSuivi *bilanAppelant)
{
    BilanSuivi local;
    BilanSuivi &bilan = bilanAppelant ? *bilanAppelant : local;
    std::optional<Recherche> suivante; // a call already on its way, with its transfer
    std::unique_ptr<HttpPending> enRoute;
    try {
        do {
            if (!suivante) {
                avantAppel();
                suivante = preparer(context, ApiKey, DateDebut, DateFin, demandes);
            }
            const Recherche recherche = std::move(*suivante);
            suivante.reset();
            ++bilan.appels;
            const HttpResponse answer =
                echange::post(context, appelRecherche(ApiKey, recherche), std::move(enRoute));
            const auto elements = conclure(context, recherche, answer, bilan);
            if (!elements)
                continue;
            // The answer was read whole: the next call goes out now and travels while it is stored. If
            // storing fails, that call is stopped and its answer dropped (a search changes nothing). A
            // cancellation asks the user about a credit note first: the next call then waits, so that
            // none is sent ahead of a run the user may leave there.
            const bool demandeALUtilisateur =
                std::any_of(elements->begin(), elements->end(),
                            [](const ElementRecherche &e) { return e.code == 40 || e.code == 110; });
            if (demandes.resteATraiter() && !demandeALUtilisateur) {
                avantAppel();
                suivante = preparer(context, ApiKey, DateDebut, DateFin, demandes);
                enRoute = echange::commencer(context, appelRecherche(ApiKey, *suivante));
            }
            enregistrer(context, *elements, bilan, &recherche.demandes);
        } while (suivante || demandes.resteATraiter());
    } catch (...) {
        // Stopped on the way: what was left undone is said all the same.
        annoncerAnnulations(context.ui, bilan);
        throw;
    }
    annoncerFin(context.ui, bilan);
}

} // namespace velora
