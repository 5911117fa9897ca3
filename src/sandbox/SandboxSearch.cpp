// The search endpoint (demandePaiement/rechercher).
#include "sandbox/SandboxImpl.h"

using namespace Qt::StringLiterals;

namespace velora::sandbox {

// The entry holds the id, the submitted invoice as echoed, and the status code and label.
// infoRejet is added when a rejection code is set. infoVirement gives TTC minus deposit plus the
// date once the transfer is done, or only the expected date once status 50 has set one.
JsonValue Sandbox::Impl::describeLocked(const Request &r) const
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

// Answers 400 when neither criterion is usable, when there are too many matches, or when nothing
// is found.
void Sandbox::Impl::search(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<JsonValue> parsed = parseJson(QByteArray::fromStdString(req.body));
    if (!parsed || !parsed->is_object()) {
        answer(res, 400,
               JsonValue::array(
                   {error("ERREUR_VALIDATION", u"Le corps de la requête doit être un objet JSON"_s)}));
        return;
    }
    std::lock_guard lock(mutex);
    // Statuses are caught up with the clock before matching or describing.
    followClockLocked();
    std::vector<const Request *> found;
    const JsonValue *ids = jsonMember(*parsed, "idDemandePaiements");
    // An absent, empty or non-array idDemandePaiements falls back to the period.
    if (ids && ids->is_array() && !ids->empty()) {
        // More than ten identifiers are refused before any lookup. Non-string and unknown
        // identifiers are skipped silently, so a list of only unknown ids ends in
        // ERR_RECHERCHE_VIDE.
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
        // Both bounds are inclusive on the submission day, so equal dateDebut and dateFin select
        // one day.
        for (const Request &r : requests)
            if (r.submittedAt.date() >= from && r.submittedAt.date() <= to)
                found.push_back(&r);
        // Unlike the identifier limit, this one is checked after matching. It refuses the period
        // rather than truncating the results.
        if (found.size() > 10) {
            answer(
                res, 400,
                JsonValue::array({error("ERR_NBRE_MAX_RESULTAT",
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

} // namespace velora::sandbox
