#include "sandbox/Sandbox.h"

#include "base/Error.h"
#include "urssaf/ControleAvantEnvoi.h"
#include "urssaf/JsonText.h"

#include <httplib.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace velora::sandbox {

namespace {

constexpr const char *jsonType = "application/json";

// Forward path of an accepted request and the time each status lasts before the next.
struct Step
{
    int status;
    qint64 lastsSecs;
};
constexpr Step forwardSteps[] = {
    {10, 10 * 60},       // checked, then submitted to the person
    {20, 48 * 3600},     // the person has 48 hours to validate or contest
    {30, 24 * 3600},     // validated; collected the next day
    {50, 3 * 24 * 3600}, // collected; transfer three days later
    {70, -1},
};

QString statusLabel(int status)
{
    switch (status) {
    case 10:
        return u"Intégrée"_s;
    case 20:
        return u"En attente de validation"_s;
    case 30:
        return u"Validée"_s;
    case 40:
        return u"Refusée"_s;
    case 50:
        return u"Prélevée"_s;
    case 60:
        return u"En refus de prélèvement"_s;
    case 70:
        return u"Payée"_s;
    case 110:
        return u"Annulée"_s;
    }
    return {};
}

std::string str(const QString &s)
{
    return s.toStdString();
}

QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

std::string dump(const JsonValue &value)
{
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

JsonValue error(const char *code, const QString &message, const QString &description = {})
{
    JsonValue e = JsonValue::object();
    e["code"] = code;
    e["message"] = str(message);
    e["description"] = str(description.isEmpty() ? message : description);
    return e;
}

JsonValue technicalError()
{
    return error("ERREUR_TECHNIQUE", u"Une erreur technique est survenue"_s,
                 u"Le service est momentanément indisponible, veuillez réessayer ultérieurement."_s);
}

void answer(httplib::Response &res, int status, const JsonValue &body)
{
    res.status = status;
    res.set_content(dump(body), jsonType);
}

// A member that is a non-empty string, or a number.
bool present(const JsonValue &object, const char *name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m || m->is_null())
        return false;
    if (m->is_string())
        return !m->get_ref<const std::string &>().empty();
    return true;
}

QString text(const JsonValue &object, const char *name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m)
        return {};
    return m->is_string() ? qstr(m->get<std::string>()) : jsonValueText(*m);
}

std::optional<double> number(const JsonValue &object, const char *name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m || !m->is_number())
        return std::nullopt;
    return m->get<double>();
}

QDate date(const JsonValue &object, const char *name)
{
    return QDate::fromString(text(object, name).left(10), u"yyyy-MM-dd"_s);
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct Request
{
    QString id;
    QString idClient;
    QString numFacture;
    JsonValue echo;
    double mntTTC = 0;
    double mntAcompte = 0;
    QDateTime submittedAt;
    int status = 10;
    QDateTime changedAt;
    QString rejetCode;
    QString rejetCommentaire;
    QDate virementDate;
    bool virementDone = false;
};

struct ArmedFault
{
    Fault fault;
    int left = 0;
};

} // namespace

struct Sandbox::Impl
{
    SandboxOptions options;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex; // guards everything below
    std::optional<QDateTime> frozenAt;
    qint64 offsetSecs = 0;
    QHash<QString, QDateTime> tokens; // token -> expiry
    QSet<QString> clients;
    QSet<QString> contacts; // "mail|phone" already used by a registration
    std::vector<Request> requests;
    // Every invoice a submission body carried, accepted or not, by its number.
    std::map<QString, int> submitted;
    std::map<Endpoint, ArmedFault> faults;
    std::vector<ReceivedRequest> received;
    std::map<Endpoint, RateLimit> limits;
    std::map<Endpoint, std::deque<QDateTime>> calls; // of the current window, per limited endpoint
    int refusedByLimit = 0;

    QDateTime nowLocked() const
    {
        return frozenAt ? *frozenAt : QDateTime::currentDateTime().addSecs(offsetSecs);
    }

    void resetLocked()
    {
        received.clear();
        frozenAt.reset();
        offsetSecs = 0;
        tokens.clear();
        clients.clear();
        contacts.clear();
        requests.clear();
        submitted.clear();
        faults.clear();
        calls.clear();
        refusedByLimit = 0;
    }

    // Counts one call of a limited endpoint; the seconds to wait when it is over the limit.
    std::optional<qint64> overLimit(Endpoint endpoint)
    {
        std::lock_guard lock(mutex);
        const auto it = limits.find(endpoint);
        if (it == limits.end() || it->second.calls <= 0)
            return std::nullopt;
        const QDateTime now = nowLocked();
        std::deque<QDateTime> &made = calls[endpoint];
        while (!made.empty() && made.front().addMSecs(it->second.windowMs) <= now)
            made.pop_front();
        if (int(made.size()) < it->second.calls) {
            made.push_back(now);
            return std::nullopt;
        }
        ++refusedByLimit;
        const qint64 ms = now.msecsTo(made.front().addMSecs(it->second.windowMs));
        return std::max<qint64>(1, (ms + 999) / 1000);
    }

    // Moves a request to its next forward status, noting the transfer when it is reached.
    void stepLocked(Request &r, const QDateTime &at)
    {
        for (std::size_t i = 0; i + 1 < std::size(forwardSteps); ++i) {
            if (forwardSteps[i].status == r.status) {
                r.status = forwardSteps[i + 1].status;
                r.changedAt = at;
                if (r.status == 50)
                    r.virementDate = at.date().addDays(3);
                if (r.status == 70) {
                    r.virementDate = at.date();
                    r.virementDone = true;
                }
                return;
            }
        }
    }

    // Lets the clock move the requests along their schedule.
    void followClockLocked()
    {
        const QDateTime now = nowLocked();
        for (Request &r : requests) {
            for (;;) {
                const auto step = std::find_if(std::begin(forwardSteps), std::end(forwardSteps),
                                               [&](const Step &s) { return s.status == r.status; });
                if (step == std::end(forwardSteps) || step->lastsSecs < 0)
                    break;
                const QDateTime due = r.changedAt.addSecs(step->lastsSecs);
                if (due > now)
                    break;
                stepLocked(r, due);
            }
        }
    }

    Request *findLocked(const QString &id)
    {
        for (Request &r : requests)
            if (r.id == id)
                return &r;
        return nullptr;
    }

    int advanceLocked(const QString &id, const QString &status)
    {
        followClockLocked();
        bool ok = true;
        const int target = status.isEmpty() ? 0 : status.toInt(&ok);
        if (!ok || (target != 0 && statusLabel(target).isEmpty()))
            return -1;
        std::vector<Request *> chosen;
        if (id.isEmpty()) {
            for (Request &r : requests)
                chosen.push_back(&r);
        } else if (Request *r = findLocked(id)) {
            chosen.push_back(r);
        } else {
            return -1;
        }
        const QDateTime now = nowLocked();
        int changed = 0;
        for (Request *r : chosen) {
            const int before = r->status;
            if (r->status == 40 || r->status == 110 || r->status == 70)
                continue; // final
            if (target == 40 || target == 110) {
                r->status = target;
                r->changedAt = now;
                r->rejetCode = target == 40 ? u"CONTEST_AUTRE"_s : u"ANNUL_AUTRE"_s;
                r->rejetCommentaire = target == 40 ? u"Demande contestée par le particulier"_s
                                                   : u"Demande annulée par le prestataire"_s;
            } else if (target == 0) {
                stepLocked(*r, now);
            } else {
                while (r->status < target && r->status != 70)
                    stepLocked(*r, now);
            }
            if (r->status != before)
                ++changed;
        }
        return changed;
    }

    // Takes one use of the fault armed for an endpoint.
    std::optional<Fault> takeFault(Endpoint endpoint)
    {
        std::lock_guard lock(mutex);
        const auto it = faults.find(endpoint);
        if (it == faults.end())
            return std::nullopt;
        const Fault f = it->second.fault;
        if (--it->second.left <= 0)
            faults.erase(it);
        return f;
    }

    bool authorised(const httplib::Request &req)
    {
        const std::string header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (header.rfind(prefix, 0) != 0)
            return false;
        const QString token = qstr(header.substr(prefix.size()));
        std::lock_guard lock(mutex);
        const auto it = tokens.constFind(token);
        return it != tokens.constEnd() && *it > nowLocked();
    }

    // Runs a service endpoint: latency, armed fault, bearer token, then the handler.
    void record(const httplib::Request &req)
    {
        ReceivedRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.path = QByteArray::fromStdString(req.path);
        for (const auto &[name, value] : req.headers)
            r.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        r.body = QByteArray::fromStdString(req.body);
        std::lock_guard lock(mutex);
        received.push_back(std::move(r));
    }

    void serve(Endpoint endpoint, const httplib::Request &req, httplib::Response &res,
               void (Impl::*handler)(const httplib::Request &, httplib::Response &))
    {
        record(req);
        if (options.latencyMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.latencyMs));
        if (endpoint != Endpoint::Token) {
            if (const std::optional<qint64> wait = overLimit(endpoint)) {
                res.set_header("Retry-After", std::to_string(*wait));
                answer(res, 429, error("TROP_DE_REQUETES", u"Trop de requêtes, réessayez plus tard"_s));
                return;
            }
        }
        const std::optional<Fault> fault = takeFault(endpoint);
        if (fault) {
            switch (fault->kind) {
            case FaultKind::TooManyRequests:
                res.set_header("Retry-After", std::to_string(fault->retryAfterSeconds));
                answer(res, 429, error("TROP_DE_REQUETES", u"Trop de requêtes, réessayez plus tard"_s));
                return;
            case FaultKind::Unauthorized:
                answer(res, 401, JsonValue{{"error", "invalid_token"}});
                return;
            case FaultKind::Forbidden:
                answer(res, 403, JsonValue{{"error", "access_denied"}});
                return;
            case FaultKind::ServerErrorJson:
                answer(res, 500, technicalError());
                return;
            case FaultKind::ServerErrorText:
                res.status = 500;
                res.set_content("Internal Server Error", "text/plain");
                return;
            case FaultKind::EmptyBody:
                res.status = fault->status ? fault->status : 200;
                res.set_content("", jsonType);
                return;
            case FaultKind::HtmlBody:
                res.status = fault->status ? fault->status : 200;
                res.set_content("<html><head><title>502 Bad Gateway</title></head>"
                                "<body><h1>Bad Gateway</h1></body></html>",
                                "text/html");
                return;
            case FaultKind::RawBody:
                res.status = fault->status ? fault->status : 200;
                res.set_content(fault->body.toStdString(), jsonType);
                return;
            case FaultKind::Slow:
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->latencyMs));
                break;
            case FaultKind::TruncatedJson:
            case FaultKind::Reset:
                break;
            }
        }
        if (endpoint != Endpoint::Token && !authorised(req)) {
            answer(res, 401,
                   JsonValue{{"error", "invalid_token"}, {"error_description", "Jeton absent ou expiré"}});
            return;
        }
        (this->*handler)(req, res);
        if (fault && fault->kind == FaultKind::TruncatedJson)
            res.body.resize(res.body.size() / 2);
        if (fault && fault->kind == FaultKind::Reset) {
            // Processed, then the connection goes before any byte of the answer's body.
            res.body.clear();
            res.set_content_provider(1024, jsonType,
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
        }
    }

    void token(const httplib::Request &req, httplib::Response &res)
    {
        const QUrlQuery form(QString::fromUtf8(QByteArray::fromStdString(req.body)));
        const std::string auth = req.get_header_value("Authorization");
        QString id, secret;
        if (auth.rfind("Basic ", 0) == 0) {
            const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)));
            const qsizetype colon = pair.indexOf(':');
            if (colon > 0) {
                id = QString::fromUtf8(pair.left(colon));
                secret = QString::fromUtf8(pair.mid(colon + 1));
            }
        }
        const bool known = options.clientId.isEmpty()
                               ? !id.isEmpty() && !secret.isEmpty()
                               : id == options.clientId && secret == options.clientSecret;
        if (!known) {
            res.set_header("WWW-Authenticate", "Basic realm=\"oauth\"");
            answer(res, 401,
                   JsonValue{{"error", "invalid_client"}, {"error_description", "Bad client credentials"}});
            return;
        }
        if (form.queryItemValue(u"grant_type"_s) != u"client_credentials"_s) {
            answer(res, 400, JsonValue{{"error", "unsupported_grant_type"}});
            return;
        }
        const QString scope = form.queryItemValue(u"scope"_s);
        const QString token = newId().remove(u'-') + newId().remove(u'-');
        {
            std::lock_guard lock(mutex);
            tokens.insert(token, nowLocked().addSecs(options.tokenLifetimeSecs));
        }
        JsonValue body = JsonValue::object();
        body["access_token"] = str(token);
        body["token_type"] = "Bearer";
        body["expires_in"] = options.tokenLifetimeSecs;
        body["scope"] = str(scope.isEmpty() ? u"homeplus.tiersprestations"_s : scope);
        answer(res, 200, body);
    }

    void registration(const httplib::Request &req, httplib::Response &res)
    {
        const std::optional<JsonValue> parsed = parseJson(QByteArray::fromStdString(req.body));
        if (!parsed || !parsed->is_object()) {
            answer(res, 400,
                   JsonValue::array(
                       {error("ERREUR_VALIDATION", u"Le corps de la requête doit être un objet JSON"_s)}));
            return;
        }
        const JsonValue &body = *parsed;
        JsonValue errors = JsonValue::array();
        auto require = [&](const JsonValue &object, const char *path, const char *name) {
            if (!present(object, name))
                errors.push_back(error("ERREUR_VALIDATION",
                                       u"Le champ %1 est obligatoire"_s.arg(QString::fromUtf8(path))));
        };
        static const JsonValue none = JsonValue::object();
        auto sub = [&](const char *name) -> const JsonValue & {
            const JsonValue *m = jsonMember(body, name);
            return m && m->is_object() ? *m : none;
        };
        for (const char *name : {"adresseMail", "civilite", "dateNaissance", "nomNaissance", "prenoms",
                                 "numeroTelephonePortable"})
            require(body, name, name);
        require(sub("adressePostale"), "adressePostale.codeCommune", "codeCommune");
        require(sub("adressePostale"), "adressePostale.codePays", "codePays");
        require(sub("adressePostale"), "adressePostale.codePostal", "codePostal");
        require(sub("adressePostale"), "adressePostale.libelleCommune", "libelleCommune");
        require(sub("coordonneeBancaire"), "coordonneeBancaire.bic", "bic");
        require(sub("coordonneeBancaire"), "coordonneeBancaire.iban", "iban");
        require(sub("coordonneeBancaire"), "coordonneeBancaire.titulaire", "titulaire");
        require(sub("lieuNaissance"), "lieuNaissance.codePaysNaissance", "codePaysNaissance");
        const QString civilite = text(body, "civilite");
        if (!civilite.isEmpty() && civilite != u"1"_s && civilite != u"2"_s)
            errors.push_back(error("ERREUR_VALIDATION", u"Le champ civilite doit valoir 1 ou 2"_s));
        const QDate birth = date(body, "dateNaissance");
        if (present(body, "dateNaissance") && !birth.isValid())
            errors.push_back(error("ERREUR_VALIDATION", u"Le champ dateNaissance n'est pas une date"_s));
        if (!errors.empty()) {
            answer(res, 400, errors);
            return;
        }

        std::lock_guard lock(mutex);
        if (birth > nowLocked().date()) {
            errors.push_back(error("ERR_DATE_NAISSANCE_FUTUR", u"La date de naissance est dans le futur"_s));
        }
        // Identities the tax administration does not know, by birth name.
        const QString name = text(body, "nomNaissance").toUpper();
        if (name.startsWith(u"INCONNU"_s))
            errors.push_back(
                error("ERR_DGFIP_R2P_INCONNU", u"Particulier inconnu de la DGFiP"_s,
                      u"Les données d'identité n'ont pas permis d'identifier le particulier."_s));
        else if (name.startsWith(u"NONIMPOSE"_s))
            errors.push_back(error("ERR_DGFIP_IMPOTPART_INCONNU",
                                   u"Aucune période taxée pour le particulier"_s,
                                   u"L'API ImpotPart ne retourne aucune période taxée."_s));
        const QString contact =
            text(body, "adresseMail").toLower() + u'|' + text(body, "numeroTelephonePortable").remove(u' ');
        if (contacts.contains(contact))
            errors.push_back(error("ERR_CONTACT", u"Adresse mail ou numéro de téléphone déjà utilisé"_s,
                                   u"Ce couple adresse mail / téléphone a déjà servi à une inscription."_s));
        if (!errors.empty()) {
            answer(res, 400, errors);
            return;
        }
        contacts.insert(contact);
        const QString id = newId();
        clients.insert(id);
        answer(res, 200, JsonValue{{"idClient", str(id)}});
    }

    JsonValue checkInvoiceLocked(const JsonValue &invoice, const QDate &today)
    {
        JsonValue errors = JsonValue::array();
        auto add = [&](const char *code, const QString &message) { errors.push_back(error(code, message)); };
        for (const char *name : {"idClient", "numFactureTiers", "dateFacture", "dateDebutEmploi",
                                 "dateFinEmploi", "mntFactureTTC", "inputPrestations"})
            if (!present(invoice, name))
                add("ERREUR_VALIDATION", u"Le champ %1 est obligatoire"_s.arg(QString::fromUtf8(name)));
        if (!errors.empty())
            return errors;

        if (!clients.contains(text(invoice, "idClient")))
            add("ERR_PARTICULIER_INCONNU", u"Le particulier est inconnu ou n'a pas activé son compte"_s);
        // Every refusal the program checks before sending comes from the same table.
        for (const controle::Anomalie &a : controle::ControlerFacture(invoice, today))
            errors.push_back(
                error(a.code.toLatin1().constData(), a.texte.left(1).toUpper() + a.texte.mid(1)));
        const JsonValue *lines = jsonMember(invoice, "inputPrestations");
        if (!lines->is_array() || lines->empty()) {
            add("ERREUR_VALIDATION", u"La facture doit contenir au moins une prestation"_s);
            return errors;
        }
        const QString idClient = text(invoice, "idClient");
        const QString numFacture = text(invoice, "numFactureTiers");
        for (const Request &r : requests)
            if (r.idClient == idClient && r.numFacture == numFacture) {
                add("ERR_FACTURE_DOUBLON", u"Cette facture a déjà fait l'objet d'une demande de paiement"_s);
                break;
            }
        return errors;
    }

    void submission(const httplib::Request &req, httplib::Response &res)
    {
        const std::optional<JsonValue> parsed = parseJson(QByteArray::fromStdString(req.body));
        if (!parsed || !parsed->is_array()) {
            answer(res, 400,
                   JsonValue::array(
                       {error("ERREUR_VALIDATION", u"Le corps de la requête doit être un tableau JSON"_s)}));
            return;
        }
        std::lock_guard lock(mutex);
        const QDateTime now = nowLocked();
        JsonValue out = JsonValue::array();
        for (const JsonValue &invoice : *parsed) {
            if (invoice.is_object())
                ++submitted[text(invoice, "numFactureTiers")];
            JsonValue element = JsonValue::object();
            element["idClient"] = str(text(invoice, "idClient"));
            const JsonValue errors =
                invoice.is_object() ? checkInvoiceLocked(invoice, now.date())
                                    : JsonValue::array({error("ERREUR_VALIDATION",
                                                              u"Chaque demande doit être un objet JSON"_s)});
            if (errors.empty()) {
                Request r;
                r.id = newId();
                r.idClient = text(invoice, "idClient");
                r.numFacture = text(invoice, "numFactureTiers");
                r.echo = invoice;
                r.mntTTC = number(invoice, "mntFactureTTC").value_or(0);
                r.mntAcompte = number(invoice, "mntAcompte").value_or(0);
                r.submittedAt = now;
                r.changedAt = now;
                requests.push_back(r);
                element["idDemandePaiement"] = str(r.id);
                element["numFactureTiers"] = str(r.numFacture);
                // An accepted invoice carries no "errors" member at all.
                element["statut"] = "10";
            } else {
                element["idDemandePaiement"] = "";
                element["numFactureTiers"] = str(text(invoice, "numFactureTiers"));
                element["statut"] = errors.front()["code"];
                element["errors"] = errors;
            }
            out.push_back(element);
        }
        answer(res, 200, out);
    }

    JsonValue describeLocked(const Request &r) const
    {
        JsonValue e = JsonValue::object();
        e["idDemandePaiement"] = str(r.id);
        e["demandePaiement"] = r.echo;
        e["statut"] = JsonValue{{"code", std::to_string(r.status)}, {"libelle", str(statusLabel(r.status))}};
        if (!r.rejetCode.isEmpty())
            e["infoRejet"] = JsonValue{{"code", str(r.rejetCode)}, {"commentaire", str(r.rejetCommentaire)}};
        if (r.virementDone)
            e["infoVirement"] = JsonValue{{"mntVirement", r.mntTTC - r.mntAcompte},
                                          {"dateVirement", str(r.virementDate.toString(Qt::ISODate))}};
        else if (r.virementDate.isValid())
            e["infoVirement"] = JsonValue{{"dateVirement", str(r.virementDate.toString(Qt::ISODate))}};
        return e;
    }

    void search(const httplib::Request &req, httplib::Response &res)
    {
        const std::optional<JsonValue> parsed = parseJson(QByteArray::fromStdString(req.body));
        if (!parsed || !parsed->is_object()) {
            answer(res, 400,
                   JsonValue::array(
                       {error("ERREUR_VALIDATION", u"Le corps de la requête doit être un objet JSON"_s)}));
            return;
        }
        std::lock_guard lock(mutex);
        followClockLocked();
        std::vector<const Request *> found;
        const JsonValue *ids = jsonMember(*parsed, "idDemandePaiements");
        if (ids && ids->is_array() && !ids->empty()) {
            if (ids->size() > 10) {
                answer(res, 400,
                       JsonValue::array(
                           {error("ERR_NBRE_MAX_RESULTAT", u"Au plus 10 identifiants par recherche"_s)}));
                return;
            }
            // Identifiers win over the period.
            for (const JsonValue &id : *ids)
                if (id.is_string())
                    if (const Request *r = findLocked(qstr(id.get<std::string>())))
                        found.push_back(r);
        } else {
            const QDate from = date(*parsed, "dateDebut");
            const QDate to = date(*parsed, "dateFin");
            if (!from.isValid() || !to.isValid()) {
                answer(res, 400,
                       JsonValue::array(
                           {error("ERREUR_VALIDATION", u"Indiquez des identifiants ou une période"_s)}));
                return;
            }
            for (const Request &r : requests)
                if (r.submittedAt.date() >= from && r.submittedAt.date() <= to)
                    found.push_back(&r);
            if (found.size() > 10) {
                answer(res, 400,
                       JsonValue::array(
                           {error("ERR_NBRE_MAX_RESULTAT",
                                  u"Plus de 10 résultats pour la période, précisez la recherche"_s)}));
                return;
            }
        }
        if (found.empty()) {
            answer(res, 400,
                   JsonValue::array({error("ERR_RECHERCHE_VIDE", u"Aucune demande de paiement trouvée"_s)}));
            return;
        }
        JsonValue list = JsonValue::array();
        for (const Request *r : found)
            list.push_back(describeLocked(*r));
        answer(res, 200, JsonValue{{"infoDemandePaiements", list}, {"errors", JsonValue::array()}});
    }

    // Administration
    void adminFault(const httplib::Request &req, httplib::Response &res)
    {
        static const std::map<std::string, Endpoint> endpoints = {{"token", Endpoint::Token},
                                                                  {"particulier", Endpoint::Registration},
                                                                  {"demandePaiement", Endpoint::Submission},
                                                                  {"rechercher", Endpoint::Search}};
        static const std::map<std::string, FaultKind> kinds = {{"429", FaultKind::TooManyRequests},
                                                               {"401", FaultKind::Unauthorized},
                                                               {"403", FaultKind::Forbidden},
                                                               {"500-json", FaultKind::ServerErrorJson},
                                                               {"500-text", FaultKind::ServerErrorText},
                                                               {"empty", FaultKind::EmptyBody},
                                                               {"html", FaultKind::HtmlBody},
                                                               {"truncated", FaultKind::TruncatedJson},
                                                               {"slow", FaultKind::Slow},
                                                               {"raw", FaultKind::RawBody},
                                                               {"reset", FaultKind::Reset}};
        const JsonValue body = parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
        const auto endpoint = endpoints.find(str(text(body, "endpoint")));
        const auto kind = kinds.find(str(text(body, "kind")));
        if (endpoint == endpoints.end() || kind == kinds.end()) {
            answer(res, 400,
                   JsonValue{{"error",
                              "endpoint: token|particulier|demandePaiement|rechercher, "
                              "kind: 429|401|403|500-json|500-text|empty|html|truncated|slow|raw|reset"}});
            return;
        }
        Fault f;
        f.kind = kind->second;
        f.count = static_cast<int>(number(body, "count").value_or(1));
        f.status = static_cast<int>(number(body, "status").value_or(0));
        f.latencyMs = static_cast<int>(number(body, "latencyMs").value_or(2000));
        f.retryAfterSeconds = static_cast<int>(number(body, "retryAfter").value_or(1));
        f.body = text(body, "body").toUtf8();
        {
            std::lock_guard lock(mutex);
            faults[endpoint->second] = ArmedFault{f, f.count};
        }
        answer(res, 200, JsonValue{{"armed", f.count}});
    }

    void adminAdvance(const httplib::Request &req, httplib::Response &res)
    {
        const JsonValue body = parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
        std::lock_guard lock(mutex);
        if (const std::optional<double> secs = number(body, "seconds")) {
            if (frozenAt)
                frozenAt = frozenAt->addSecs(static_cast<qint64>(*secs));
            else
                offsetSecs += static_cast<qint64>(*secs);
            followClockLocked();
            answer(res, 200, JsonValue{{"now", str(nowLocked().toString(Qt::ISODate))}});
            return;
        }
        const int changed = advanceLocked(text(body, "id"), text(body, "status"));
        if (changed < 0)
            answer(res, 404, JsonValue{{"error", "unknown request or status"}});
        else
            answer(res, 200, JsonValue{{"changed", changed}});
    }

    void adminState(httplib::Response &res)
    {
        std::lock_guard lock(mutex);
        followClockLocked();
        JsonValue list = JsonValue::array();
        for (const Request &r : requests)
            list.push_back(JsonValue{{"idDemandePaiement", str(r.id)},
                                     {"idClient", str(r.idClient)},
                                     {"numFactureTiers", str(r.numFacture)},
                                     {"statut", std::to_string(r.status)}});
        JsonValue known = JsonValue::array();
        for (const QString &c : clients)
            known.push_back(str(c));
        JsonValue soumises = JsonValue::object();
        for (const auto &[num, n] : submitted)
            soumises[num.toStdString()] = n;
        answer(res, 200,
               JsonValue{{"now", str(nowLocked().toString(Qt::ISODate))},
                         {"clients", known},
                         {"demandes", list},
                         {"soumissions", soumises}});
    }

    void routes()
    {
        auto service = [this](Endpoint e, void (Impl::*h)(const httplib::Request &, httplib::Response &)) {
            return
                [this, e, h](const httplib::Request &req, httplib::Response &res) { serve(e, req, res, h); };
        };
        server.Post("/api/oauth/v1/token", service(Endpoint::Token, &Impl::token));
        server.Post("/atp/v1/tiersPrestations/particulier",
                    service(Endpoint::Registration, &Impl::registration));
        server.Post("/atp/v1/tiersPrestations/demandePaiement",
                    service(Endpoint::Submission, &Impl::submission));
        server.Post("/atp/v1/tiersPrestations/demandePaiement/rechercher",
                    service(Endpoint::Search, &Impl::search));
        server.Post("/sandbox/reset", [this](const httplib::Request &, httplib::Response &res) {
            {
                std::lock_guard lock(mutex);
                resetLocked();
            }
            answer(res, 200, JsonValue::object());
        });
        server.Post("/sandbox/advance",
                    [this](const httplib::Request &req, httplib::Response &res) { adminAdvance(req, res); });
        server.Post("/sandbox/fault",
                    [this](const httplib::Request &req, httplib::Response &res) { adminFault(req, res); });
        server.Post("/sandbox/clients", [this](const httplib::Request &req, httplib::Response &res) {
            const JsonValue body =
                parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
            QString id = text(body, "idClient");
            if (id.isEmpty())
                id = newId();
            {
                std::lock_guard lock(mutex);
                clients.insert(id);
            }
            answer(res, 200, JsonValue{{"idClient", str(id)}});
        });
        server.Post("/sandbox/expire-tokens", [this](const httplib::Request &, httplib::Response &res) {
            {
                std::lock_guard lock(mutex);
                tokens.clear();
            }
            answer(res, 200, JsonValue::object());
        });
        server.Post("/sandbox/limit", [this](const httplib::Request &req, httplib::Response &res) {
            const JsonValue body =
                parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
            static const std::map<std::string, Endpoint> endpoints = {
                {"particulier", Endpoint::Registration},
                {"demandePaiement", Endpoint::Submission},
                {"rechercher", Endpoint::Search}};
            const auto endpoint = endpoints.find(str(text(body, "endpoint")));
            if (endpoint == endpoints.end()) {
                answer(res, 400, JsonValue{{"error", "endpoint: particulier|demandePaiement|rechercher"}});
                return;
            }
            RateLimit limit;
            limit.calls = static_cast<int>(number(body, "calls").value_or(0));
            limit.windowMs = static_cast<qint64>(number(body, "windowMs").value_or(60000));
            {
                std::lock_guard lock(mutex);
                limits[endpoint->second] = limit;
                calls.erase(endpoint->second);
            }
            answer(res, 200, JsonValue{{"calls", limit.calls}, {"windowMs", limit.windowMs}});
        });
        server.Get("/sandbox/state",
                   [this](const httplib::Request &, httplib::Response &res) { adminState(res); });
        server.set_exception_handler([](const httplib::Request &, httplib::Response &res,
                                        std::exception_ptr) { answer(res, 500, technicalError()); });
    }
};

Sandbox::Sandbox(SandboxOptions options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->routes();
}

Sandbox::~Sandbox()
{
    stop();
}

void Sandbox::start()
{
    if (d->thread.joinable())
        return;
    const int port = d->options.port == 0
                         ? d->server.bind_to_any_port("127.0.0.1")
                         : (d->server.bind_to_port("127.0.0.1", d->options.port) ? d->options.port : -1);
    if (port <= 0)
        throw Error(u"Le bac à sable URSSAF ne peut pas écouter sur le port %1 : choisissez un autre port "
                    u"avec --port ou libérez celui-ci."_s.arg(d->options.port));
    d->port = port;
    // Connections made before the accept loop runs wait in the listen backlog.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs: wait for it, so a quick stop cannot hang.
    for (int i = 0; i < 500 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void Sandbox::stop()
{
    if (!d->thread.joinable())
        return;
    d->server.stop();
    d->thread.join();
    d->port = 0;
}

bool Sandbox::isRunning() const
{
    return d->thread.joinable();
}

quint16 Sandbox::port() const
{
    return static_cast<quint16>(d->port);
}

QString Sandbox::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(d->port);
}

void Sandbox::reset()
{
    std::lock_guard lock(d->mutex);
    d->resetLocked();
}

void Sandbox::armFault(Endpoint endpoint, const Fault &fault)
{
    std::lock_guard lock(d->mutex);
    d->faults[endpoint] = ArmedFault{fault, fault.count};
}

QDateTime Sandbox::now() const
{
    std::lock_guard lock(d->mutex);
    return d->nowLocked();
}

void Sandbox::setNow(const QDateTime &at)
{
    std::lock_guard lock(d->mutex);
    d->frozenAt = at;
    d->followClockLocked();
}

void Sandbox::advanceClock(qint64 seconds)
{
    std::lock_guard lock(d->mutex);
    if (d->frozenAt)
        d->frozenAt = d->frozenAt->addSecs(seconds);
    else
        d->offsetSecs += seconds;
    d->followClockLocked();
}

QString Sandbox::addClient(const QString &idClient)
{
    const QString id = idClient.isEmpty() ? newId() : idClient;
    std::lock_guard lock(d->mutex);
    d->clients.insert(id);
    return id;
}

void Sandbox::setRateLimit(Endpoint endpoint, const RateLimit &limit)
{
    std::lock_guard lock(d->mutex);
    d->limits[endpoint] = limit;
    d->calls.erase(endpoint);
}

int Sandbox::submissions(const QString &numFacture) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->submitted.find(numFacture);
    return it == d->submitted.end() ? 0 : it->second;
}

std::map<QString, int> Sandbox::submissionCounts() const
{
    std::lock_guard lock(d->mutex);
    return d->submitted;
}

std::vector<std::pair<QString, QString>> Sandbox::accepted() const
{
    std::lock_guard lock(d->mutex);
    std::vector<std::pair<QString, QString>> out;
    for (const auto &r : d->requests)
        out.emplace_back(r.id, r.numFacture);
    return out;
}

int Sandbox::rateLimited() const
{
    std::lock_guard lock(d->mutex);
    return d->refusedByLimit;
}

void Sandbox::expireTokens()
{
    std::lock_guard lock(d->mutex);
    d->tokens.clear();
}

int Sandbox::tokenRequests() const
{
    std::lock_guard lock(d->mutex);
    return int(std::count_if(d->received.begin(), d->received.end(),
                             [](const ReceivedRequest &r) { return r.path == "/api/oauth/v1/token"; }));
}

int Sandbox::advance(const QString &idDemandePaiement, const QString &status)
{
    std::lock_guard lock(d->mutex);
    return d->advanceLocked(idDemandePaiement, status);
}

QString Sandbox::statusOf(const QString &idDemandePaiement) const
{
    std::lock_guard lock(d->mutex);
    d->followClockLocked();
    const Request *r = d->findLocked(idDemandePaiement);
    return r ? QString::number(r->status) : QString();
}

QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

std::vector<ReceivedRequest> Sandbox::received() const
{
    std::lock_guard lock(d->mutex);
    return d->received;
}

} // namespace velora::sandbox
