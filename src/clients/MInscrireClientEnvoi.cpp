// The registration exchange of TMdInscrireClient, apart from the rest of the module so that the
// checks can be used without the URSSAF client.
#include "clients/MInscrireClient.h"

#include "base/UStdDate.h"
#include "data/MBaseFactDev.h"
#include "urssaf/Echange.h"
#include "urssaf/Inscription.h"
#include "urssaf/JetonUrssaf.h"

namespace velora {

using namespace Qt::StringLiterals;

// Runs the save's checks, stores the record, then obtains a token and registers the client;
// `result.issue` starts at Refuse, so a failed check returns with Refuse and the refused control.
ResultatInscription TMdInscrireClient::inscrire(UrssafContext &urssaf, const QString &confirmationMail,
                                                const DonneesBancaires &banque)
{
    using namespace inscription;
    ResultatInscription result;
    if (const auto refus = controler(confirmationMail, banque)) {
        result.refus = *refus;
        return result;
    }
    // Stored before the exchange: the typed data stay even when URSSAF refuses the client.
    enregistrer();

    // Every return from here up to the exchange reports Abandonne, each after its own message.
    result.issue = ResultatInscription::Abandonne;
    const auto credentials = m_data.QrServPers();
    // No credentials row, or a blank CLIENT_ID, both give an empty identifier and stop with
    // IdentifiantsAbsents.
    const QString clientId = credentials ? credentials->text(u"CLIENT_ID"_s).trimmed() : QString();
    if (clientId.isEmpty()) {
        MessageDlgErreur(m_ui, IdentifiantsAbsents.toString());
        return result;
    }
    // `credentials` is dereferenced only once a non-empty identifier has shown that it is present.
    const QString token = jetonAcces(urssaf, clientId, credentials->text(u"CLIENT_SECRET"_s).trimmed());
    // The token text carries an error of its own kind; its message is shown with the abandon
    // suffix.
    if (isTokenError(token)) {
        MessageDlgErreur(m_ui, messageErreurJeton(token) + AbandonInscription);
        return result;
    }

    ArgumentsInscription a;
    a.CliCode = m_cliCode;
    a.ApiKey = token;
    a.Mail = texte(u"ADRESSEMAIL"_s);
    a.Prenoms = texte(u"PRENOMS"_s);
    a.NumeroTelephonePortable = texte(u"TELEPHONEPORTABLE"_s);
    a.NomUsage = texte(u"NOMUSAGE"_s);
    a.NomNaissance = texte(u"NOMNAISSANCE"_s);
    a.DepartementNaissance = texte(u"DEPARTEMENTNAISSANCE"_s);
    a.DateNaissance = dateNaissance().toString(ShortDateFormat);
    a.LibelleCommuneNaissance = texte(u"LIBELLECOMMUNENAISSANCE"_s);
    a.CodeCommuneNaissance = texte(u"CODECOMMUNENAISSANCE"_s);
    a.CodePaysNaissance = texte(u"CODEPAYSNAISSANCE"_s);
    a.Titulaire = banque.titulaire.trimmed();
    // The IBAN goes without blanks, the form its check used, while the holder and the BIC are only
    // trimmed.
    a.iban = SansBlancs(banque.iban);
    a.bic = banque.bic.trimmed();
    // CIVILITE goes as its number in text.
    a.Civilite = QString::number(civilite());
    a.CodePostal = texte(u"CODEPOSTAL"_s);
    a.LibelleCommune = texte(u"LIBELLECOMMUNE"_s);
    a.NumeroVoie = texte(u"NUMEROVOIE"_s);
    a.LieuDit = texte(u"LIEUDIT"_s);
    a.LibelleVoie = texte(u"LIBELLEVOIE"_s);
    a.LettreVoie = texte(u"LETTREVOIE"_s);
    a.Complement = texte(u"COMPLEMENT"_s);
    a.CodeTypeVoie = texte(u"CODETYPEVOIE"_s);
    a.CodeCommune = texte(u"CODECOMMUNE"_s);

    // `erreur` stays null unless an exception other than SilentAbort is caught, which is what the
    // test below relies on.
    QString erreur;
    try {
        // The waiting window lives only inside the try block, so it closes on a normal return as
        // well as on an exception.
        WaitScope attente(m_ui, AttenteInscription.toString());
        result.idClientUrssaf = incrireclient(urssaf, a);
    } catch (const SilentAbort &) {
        return result; // the exchange has said why
    } catch (const std::exception &e) {
        erreur = QString::fromUtf8(e.what());
    }
    if (!erreur.isNull()) {
        // Shown once the waiting window has gone.
        MessageDlgErreur(m_ui, ErreurInscription + erreur);
        result.issue = ResultatInscription::Echec;
        return result;
    }
    // An empty identifier with no exception leaves the issue at Abandonne. On success `m_stocke`
    // takes the record with its URSSAF identifier, so a later `annuler` keeps it.
    if (!result.idClientUrssaf.isEmpty()) {
        m_record[u"ID_CLIENT_URSSAF"_s] = result.idClientUrssaf;
        m_stocke = m_record;
        result.issue = ResultatInscription::Inscrit;
    }
    return result;
}

} // namespace velora
