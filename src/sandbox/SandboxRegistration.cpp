// The registration endpoint (particulier).
#include "sandbox/SandboxImpl.h"

using namespace Qt::StringLiterals;

namespace velora::sandbox {

// The checks run in two passes. The first pass tests presence and format without the lock and
// answers 400 with every error found. The second pass, under the lock, runs the checks that need
// the clock and the registered contacts. Only when both pass are the contact and a new client id
// stored and the id returned.
void Sandbox::Impl::registration(const httplib::Request &req, httplib::Response &res)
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
    // `name` is looked up in `object`, but `path` is what the error reports. This way nested
    // fields are named with their parent, such as "adressePostale.codePays".
    auto require = [&](const JsonValue &object, const char *path, const char *name) {
        if (!present(object, name))
            errors.push_back(
                error("ERREUR_VALIDATION", u"Le champ %1 est obligatoire"_s.arg(QString::fromUtf8(path))));
    };
    // A missing or non-object parent yields this empty object, so each of its required fields is
    // reported missing.
    static const JsonValue none = JsonValue::object();
    auto sub = [&](const char *name) -> const JsonValue & {
        const JsonValue *m = jsonMember(body, name);
        return m && m->is_object() ? *m : none;
    };
    for (const char *name :
         {"adresseMail", "civilite", "dateNaissance", "nomNaissance", "prenoms", "numeroTelephonePortable"})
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
    // An empty civilite was already reported by require. Only a non-empty value other than "1" or
    // "2" adds this error.
    if (!civilite.isEmpty() && civilite != u"1"_s && civilite != u"2"_s)
        errors.push_back(error("ERREUR_VALIDATION", u"Le champ civilite doit valoir 1 ou 2"_s));
    const QDate birth = date(body, "dateNaissance");
    // The present() test keeps a missing date from being reported a second time as "not a date".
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
    // Matches on the upper-cased birth name, so "Inconnu…" and "INCONNU…" behave alike. Errors
    // from this pass are sent together.
    if (name.startsWith(u"INCONNU"_s))
        errors.push_back(error("ERR_DGFIP_R2P_INCONNU", u"Particulier inconnu de la DGFiP"_s,
                               u"Les données d'identité n'ont pas permis d'identifier le particulier."_s));
    else if (name.startsWith(u"NONIMPOSE"_s))
        errors.push_back(error("ERR_DGFIP_IMPOTPART_INCONNU", u"Aucune période taxée pour le particulier"_s,
                               u"L'API ImpotPart ne retourne aucune période taxée."_s));
    // Lower-casing the mail and stripping spaces from the phone makes "A@x|06 12" and "a@x|0612"
    // the same contact.
    const QString contact =
        text(body, "adresseMail").toLower() + u'|' + text(body, "numeroTelephonePortable").remove(u' ');
    if (contacts.contains(contact))
        errors.push_back(error("ERR_CONTACT", u"Adresse mail ou numéro de téléphone déjà utilisé"_s,
                               u"Ce couple adresse mail / téléphone a déjà servi à une inscription."_s));
    if (!errors.empty()) {
        answer(res, 400, errors);
        return;
    }
    // Stored only on success, so a refused registration leaves the pair free to use.
    contacts.insert(contact);
    const QString id = newId();
    clients.insert(id);
    answer(res, 200, JsonValue{{"idClient", str(id)}});
}

} // namespace velora::sandbox
