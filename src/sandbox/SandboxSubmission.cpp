// The submission endpoint (demandePaiement) and the checks of each invoice it carries.
#include "sandbox/SandboxImpl.h"

using namespace Qt::StringLiterals;

namespace velora::sandbox {

// Returns an empty array when the invoice is accepted. Missing fields return at once. Otherwise
// the errors collect an unknown client, each anomaly from controle::ControlerFacture with its
// first letter capitalised, an empty or non-array service list, and a duplicate.
JsonValue Sandbox::Impl::checkInvoiceLocked(const JsonValue &invoice, const QDate &today)
{
    JsonValue errors = JsonValue::array();
    auto add = [&](const char *code, const QString &message) { errors.push_back(error(code, message)); };
    for (const char *name : {"idClient", "numFactureTiers", "dateFacture", "dateDebutEmploi", "dateFinEmploi",
                             "mntFactureTTC", "inputPrestations"})
        if (!present(invoice, name))
            add("ERREUR_VALIDATION", u"Le champ %1 est obligatoire"_s.arg(QString::fromUtf8(name)));
    if (!errors.empty())
        return errors;

    // An unknown client does not stop the checks, so this error can come alongside the anomalies.
    if (!clients.contains(text(invoice, "idClient")))
        add("ERR_PARTICULIER_INCONNU", u"Le particulier est inconnu ou n'a pas activé son compte"_s);
    // Every refusal the program checks before sending comes from the same table.
    for (const controle::Anomalie &a : controle::ControlerFacture(invoice, today))
        errors.push_back(error(a.code.toLatin1().constData(), a.texte.left(1).toUpper() + a.texte.mid(1)));
    const JsonValue *lines = jsonMember(invoice, "inputPrestations");
    // `lines` is non-null because present() passed above. This early return skips the duplicate
    // check.
    if (!lines->is_array() || lines->empty()) {
        add("ERREUR_VALIDATION", u"La facture doit contenir au moins une prestation"_s);
        return errors;
    }
    const QString idClient = text(invoice, "idClient");
    const QString numFacture = text(invoice, "numFactureTiers");
    // Only accepted invoices are stored, so one refused earlier can be sent again. Several matches
    // still give one error.
    for (const Request &r : requests)
        if (r.idClient == idClient && r.numFacture == numFacture) {
            add("ERR_FACTURE_DOUBLON", u"Cette facture a déjà fait l'objet d'une demande de paiement"_s);
            break;
        }
    return errors;
}

// Answers 200 even when every invoice is refused, with one element per array entry, in order.
void Sandbox::Impl::submission(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<JsonValue> parsed = parseJson(QByteArray::fromStdString(req.body));
    if (!parsed || !parsed->is_array()) {
        answer(res, 400,
               JsonValue::array(
                   {error("ERREUR_VALIDATION", u"Le corps de la requête doit être un tableau JSON"_s)}));
        return;
    }
    // The lock covers the whole batch and each accepted invoice is stored before the next is
    // checked. A repeated invoice within one array is therefore refused as a duplicate.
    std::lock_guard lock(mutex);
    const QDateTime now = nowLocked();
    JsonValue out = JsonValue::array();
    for (const JsonValue &invoice : *parsed) {
        // Counted whether accepted or refused. Non-objects are not counted.
        if (invoice.is_object())
            ++submitted[text(invoice, "numFactureTiers")];
        JsonValue element = JsonValue::object();
        element["idClient"] = str(text(invoice, "idClient"));
        const JsonValue errors =
            invoice.is_object()
                ? checkInvoiceLocked(invoice, now.date())
                : JsonValue::array({error("ERREUR_VALIDATION", u"Chaque demande doit être un objet JSON"_s)});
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
            // For a refused invoice, statut carries the first error's code.
            element["statut"] = errors.front()["code"];
            element["errors"] = errors;
        }
        out.push_back(element);
    }
    answer(res, 200, out);
}

} // namespace velora::sandbox
