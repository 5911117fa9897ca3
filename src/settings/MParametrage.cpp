/*
 * Edits the Urssaf connection settings (switch, client id and client secret) kept in the first row
 * of SERV_PERS. open must come first: it reads the row, or throws when the table is empty. The
 * setters only change the form and flag it as edited. save validates through verifier, writes
 * inside a transaction and rereads the row, while cancel reloads the form from the row last read.
 * testConnexion requests a token with the credentials in the form, saved or not, and reports the
 * outcome through the user interface.
 */
#include "settings/MParametrage.h"

#include "base/Error.h"
#include "base/UserInterfacePort.h"
#include "data/ControleTexte.h"
#include "data/MBaseFactDev.h"
#include "urssaf/UClasses.h"

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString kColConnexion = u"SP_CONNEXION_URSSAF"_s;
const QString kColClientId = u"CLIENT_ID"_s;
const QString kColClientSecret = u"CLIENT_SECRET"_s;

// Compared with the untrimmed length, so surrounding blanks make a value wrong.
constexpr int kLongueurIdentifiant = 36;

const QString kLibelleConnexion =
    u"Identifiants de connexion au service Urssaf pour l'API Tiers de prestation"_s;
const QString kMsgClientIdVide =
    u"Vous devez renseigner le client-id fourni par l'Urssaf lorsque la connexion « "_s + kLibelleConnexion +
    u" » est activée."_s;
const QString kMsgClientIdLongueur =
    u"Le nombre de caractères du client-id saisi est incorrect (36 caractères attendus) : vérifiez votre saisie."_s;
const QString kMsgClientSecretVide =
    u"Vous devez renseigner le client-secret fourni par l'Urssaf lorsque la connexion « "_s +
    kLibelleConnexion + u" » est activée."_s;
const QString kMsgClientSecretLongueur =
    u"Le nombre de caractères du client-secret saisi est incorrect (36 caractères attendus) : vérifiez votre saisie."_s;

const QString kMsgTestSansConnexion =
    u"Vous devez activer la connexion « "_s + kLibelleConnexion +
    u" » et renseigner vos identifiants avant de tester votre connexion à l'API."_s;
const QString kMsgTestSansIdentifiants =
    u"Vous devez renseigner vos identifiants (client-id et client-secret) avant de tester votre connexion à l'API."_s;
const QString kMsgTestReussi = u"Connexion à l'API Tiers de prestation réussie."_s;

// The host application's settings row; read without ORDER BY, as every exchange reads it.
const QString kSelectServPers = u"SELECT * FROM SERV_PERS"_s;

} // namespace

TMdParametrage::TMdParametrage(TMdBaseFactDev &data, UserInterfacePort &ui)
    : m_data(data), m_ui(ui), m_labelClientId(u"Client-id"_s), m_labelClientSecret(u"Client-secret"_s)
{
}

void TMdParametrage::open()
{
    // The exception is thrown before any member is set, so a failed open leaves the form as it
    // was.
    const std::optional<db::Row> first = m_data.db().selectOne(kSelectServPers);
    if (!first)
        throw Error(
            u"Le paramétrage des services à la personne est absent de la base de données (table "
            u"SERV_PERS vide). Ouvrez d'abord le paramétrage des services à la personne dans votre "
            u"logiciel de devis et factures et enregistrez-le, puis revenez ici saisir vos identifiants "
            u"URSSAF."_s);
    m_row = *first;
    // save updates and rereads the row by this id.
    m_id = m_row.value(u"ID"_s);
    load();
}

void TMdParametrage::load()
{
    // Trimmed, so a padded stored value still compares equal to the form's value.
    m_connexion = m_row.text(kColConnexion).trimmed();
    m_clientId = m_row.text(kColClientId);
    m_clientSecret = m_row.text(kColClientSecret);
    // With both flags cleared, save writes nothing until a setter is called.
    m_editing = false;
    m_posted = false;
}

// Stores "T" or "F". When on, the labels gain an asterisk marking the credentials as required.
void TMdParametrage::setConnexion(bool on)
{
    m_editing = true;
    if (on) {
        m_connexion = u"T"_s;
        m_labelClientId = u"client-id *"_s;
        m_labelClientSecret = u"client-secret *"_s;
    } else {
        m_connexion = u"F"_s;
        m_labelClientId = u"client-id"_s;
        m_labelClientSecret = u"client-secret"_s;
        // The typed credentials stay in the form, greyed, until the save empties them: switching
        // back on before saving gives them back.
    }
}

void TMdParametrage::setClientId(const QString &value)
{
    m_editing = true;
    m_clientId = value;
}

void TMdParametrage::setClientSecret(const QString &value)
{
    m_editing = true;
    m_clientSecret = value;
}

// Tests in a fixed order and returns the first failure, with its code from 1 to 6 and the field to
// focus. Nothing is checked while the connection is off. Example: a 35-character id gives 2 before
// the secret is looked at.
ResultatSauvegarde TMdParametrage::verifier(bool connexion, const QString &clientId,
                                            const QString &clientSecret)
{
    using Champ = ResultatSauvegarde::Champ;
    if (!connexion)
        return {};
    // A blank-only value is "empty", not "of the wrong length": the trimmed test comes first.
    if (clientId.trimmed().isEmpty())
        return {1, kMsgClientIdVide, Champ::EdClientId};
    if (clientId.size() != kLongueurIdentifiant)
        return {2, kMsgClientIdLongueur, Champ::EdClientId};
    if (clientSecret.trimmed().isEmpty())
        return {3, kMsgClientSecretVide, Champ::EdClientSecret};
    if (clientSecret.size() != kLongueurIdentifiant)
        return {4, kMsgClientSecretLongueur, Champ::EdClientSecret};
    // A character the settings table cannot hold would be stored as '?' and fail every token request.
    if (const auto message = TexteNonEnregistrable(u"client-id"_s, clientId))
        return {5, *message, Champ::EdClientId};
    if (const auto message = TexteNonEnregistrable(u"client-secret"_s, clientSecret, true))
        return {6, *message, Champ::EdClientSecret};
    return {};
}

// A failed check keeps m_editing set, so the next save checks again. m_posted is cleared only
// after the commit, so if the write throws, a later save retries it without checking again.
ResultatSauvegarde TMdParametrage::save()
{
    if (m_editing) {
        const ResultatSauvegarde check = verifier(connexion(), m_clientId, m_clientSecret);
        if (!check.ok()) {
            MessageDlgErreur(m_ui, check.message);
            return check;
        }
        m_editing = false;
        m_posted = true;
    }
    // Nothing edited since load: success with no write.
    if (!m_posted)
        return {};

    // A value left as read is written back as read, so a NULL stays NULL.
    const auto value = [this](const QString &column, const QString &edited) -> QVariant {
        const QVariant stored = m_row.value(column);
        // The comparison is on the text form. Only a value whose text changed is written as the
        // new string.
        return edited == m_row.text(column) ? stored : QVariant(edited);
    };
    {
        db::Transaction tr(m_data.db());
        tr.execute(
            u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = :CONNEXION, CLIENT_ID = :CLIENT_ID, "
            u"CLIENT_SECRET = :CLIENT_SECRET WHERE ID = :ID"_s,
            {{u"CONNEXION"_s, m_connexion == m_row.text(kColConnexion).trimmed() ? m_row.value(kColConnexion)
                                                                                 : QVariant(m_connexion)},
             {u"CLIENT_ID"_s, value(kColClientId, connexion() ? m_clientId : QString())},
             {u"CLIENT_SECRET"_s, value(kColClientSecret, connexion() ? m_clientSecret : QString())},
             {u"ID"_s, m_id}});
        tr.commit();
    }
    m_posted = false;
    // The stored row now holds the edited values.
    const std::optional<db::Row> reread =
        m_data.db().selectOne(u"SELECT * FROM SERV_PERS WHERE ID = :ID"_s, {{u"ID"_s, m_id}});
    // If the row is not found again, the form keeps its edited values.
    if (reread) {
        m_row = *reread;
        load();
    }
    return {};
}

// Discards edits by reloading from the row last read. The labels are recomputed only when the
// switch changes as a result.
void TMdParametrage::cancel()
{
    const bool wasOn = connexion();
    load();
    // The switch goes back with the row, and its labels with it.
    if (wasOn != connexion()) {
        m_labelClientId = connexion() ? u"client-id *"_s : u"client-id"_s;
        m_labelClientSecret = connexion() ? u"client-secret *"_s : u"client-secret"_s;
    }
}

// Uses the form's values even when unsaved. Only emptiness is tested here, not the 36-character
// rule.
bool TMdParametrage::testConnexion(HttpClient &http, const QString &baseUrl)
{
    if (!connexion()) {
        MessageDlgErreur(m_ui, kMsgTestSansConnexion);
        return false;
    }
    if (m_clientId.trimmed().isEmpty() || m_clientSecret.trimmed().isEmpty()) {
        MessageDlgErreur(m_ui, kMsgTestSansIdentifiants);
        return false;
    }
    const QString result = accestoken(http, baseUrl, m_clientId, m_clientSecret);
    // The token call returns a string, and isTokenError decides whether it is an error.
    // messageErreurJeton turns it into the message shown.
    if (isTokenError(result)) {
        MessageDlgErreur(m_ui, messageErreurJeton(result));
        return false;
    }
    MessageDlgInfo(m_ui, kMsgTestReussi);
    return true;
}

} // namespace velora
