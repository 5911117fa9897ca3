// register CLI_CODE --from FILE: the registration window without the window. The file's values are
// typed into the record in the window's order, through the same field rules, then "INSCRIRE CLIENT".
#include "base/Error.h"
#include "base/UStdDate.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/FichierInscription.h"
#include "cli/Session.h"
#include "clients/MInscrireClient.h"
#include "data/MBaseFactDev.h"
#include "urssaf/UClasses.h"

#include <QFile>
#include <QTextStream>

#include <map>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

const char *const kUsage = "Usage : velora-sap-cli register CODE_CLIENT --from FICHIER\n"
                           "  FICHIER : une ligne CLE=valeur par champ (lignes vides et # ignorées), clés :\n"
                           "  CIVILITE (1 Monsieur, 2 Madame), NOMNAISSANCE, NOMUSAGE, PRENOMS,\n"
                           "  DATENAISSANCE (jj/mm/aaaa), LIBPAYSNAISSANCE ou CODEPAYSNAISSANCE,\n"
                           "  LIBELLECOMMUNENAISSANCE, TELEPHONEPORTABLE, ADRESSEMAIL, CONFIRMER_MAIL,\n"
                           "  NUMEROVOIE, LETTREVOIE, CODETYPEVOIE, LIBELLEVOIE, COMPLEMENT, LIEUDIT,\n"
                           "  CODEPOSTAL, LIBELLECOMMUNE, FORCER_CP (T ou F), IBAN, BIC, TITULAIRE\n";

// Every usage failure of this command goes through here, so each message comes with the same usage
// text.
int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

using Valeurs = ValeursInscription;

// Reads FILE (UTF-8); returns a French usage message on the first bad line, empty when all is read.
QString lireFichier(const QString &path, Valeurs &valeurs)
{
    // A file that cannot be opened becomes a usage message that includes the path and the system's
    // error text.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return u"register : impossible de lire le fichier « %1 » (%2) : vérifiez son chemin."_s.arg(
            path, file.errorString());
    // One byte more than kTailleMaxFichierInscription is read, which lets the parser see that a
    // file is larger than that limit.
    return lireValeursInscription(file.read(kTailleMaxFichierInscription + 1), path, valeurs);
}

// Types the file's values into the record as the window's fields would. False when a field was
// refused (its message has been printed).
bool saisir(TMdInscrireClient &md, TMdBaseFactDev &data, CliPort &port, const Valeurs &v)
{
    // A key counts as given even when its value is empty. get returns an empty string for an
    // absent key.
    const auto has = [&v](const QString &cle) { return v.count(cle) > 0; };
    const auto get = [&v](const QString &cle) {
        const auto it = v.find(cle);
        return it == v.end() ? QString() : it->second;
    };
    // A field rule that refuses shows its message; the window would keep the focus there.
    const auto ok = [&port] { return !port.errorShown(); };
    // Only keys present in the file are typed, so an absent key leaves the field as ouvrir set it.
    const auto texte = [&](const QString &cle) {
        if (has(cle))
            md.setValeur(cle, get(cle));
    };

    if (has(u"CIVILITE"_s)) {
        const QString c = get(u"CIVILITE"_s).trimmed();
        // Only "1" and "2" are mapped. Any other value, such as "M" or "3", is passed on as -1.
        md.setValeur(u"CIVILITE"_s, c == u"1" ? 1 : c == u"2" ? 2 : -1);
    }
    texte(u"NOMNAISSANCE"_s);
    texte(u"NOMUSAGE"_s);
    texte(u"PRENOMS"_s);
    // An empty date is treated like an absent one and leaves the field untouched.
    if (has(u"DATENAISSANCE"_s) && !get(u"DATENAISSANCE"_s).trimmed().isEmpty()) {
        const auto date = ControleDate(get(u"DATENAISSANCE"_s).trimmed(), 0, data.clock().today());
        if (!date) {
            // A date that ControleDate refuses is reported on the field itself, and registration
            // stops there.
            port.balloon(u"DATENAISSANCE"_s, TexteDateSaisieIncorrecte.toString());
            return false;
        }
        md.setValeur(u"DATENAISSANCE"_s, date->date);
    }

    // Code without name: the name is looked up in the reference list of countries. Code and name:
    // both are taken as given. Name alone: it is typed like any other text field.
    if (has(u"CODEPAYSNAISSANCE"_s) && !has(u"LIBPAYSNAISSANCE"_s)) {
        // As picked from the country list: the code brings its name.
        const QString cog = get(u"CODEPAYSNAISSANCE"_s).trimmed();
        const auto pays = data.QrRechPaysNaiss(cog);
        if (!pays) {
            port.messageErreur(u"Le code pays %1 n'existe pas dans le référentiel INSEE : corrigez "
                               u"CODEPAYSNAISSANCE ou indiquez LIBPAYSNAISSANCE."_s.arg(cog));
            return false;
        }
        md.choisirPaysNaissance(cog, pays->text(u"LIB_COG"_s).trimmed());
    } else if (has(u"CODEPAYSNAISSANCE"_s)) {
        md.choisirPaysNaissance(get(u"CODEPAYSNAISSANCE"_s).trimmed(), get(u"LIBPAYSNAISSANCE"_s));
    } else {
        texte(u"LIBPAYSNAISSANCE"_s);
    }
    // Setting the country runs its field rule, so a refusal is checked for before the birth
    // commune is typed.
    if (!ok())
        return false;
    if (has(u"LIBELLECOMMUNENAISSANCE"_s)) {
        // A non-empty commune is refused when the chosen country asks for none. An empty value
        // passes and is typed.
        if (!md.communeNaissanceActive() && !get(u"LIBELLECOMMUNENAISSANCE"_s).trimmed().isEmpty()) {
            port.messageErreur(
                u"Aucune commune de naissance n'est demandée pour le pays de naissance « %1 » : "
                u"retirez LIBELLECOMMUNENAISSANCE du fichier."_s.arg(md.texte(u"LIBPAYSNAISSANCE"_s)));
            return false;
        }
        texte(u"LIBELLECOMMUNENAISSANCE"_s);
        if (!ok())
            return false;
    }

    texte(u"TELEPHONEPORTABLE"_s);
    texte(u"ADRESSEMAIL"_s);
    texte(u"NUMEROVOIE"_s);
    // sortieLettreVoie and sortieTypeVoie return false when they refuse the value, and saisir then
    // stops.
    if (has(u"LETTREVOIE"_s) && !md.sortieLettreVoie(get(u"LETTREVOIE"_s).trimmed()))
        return false;
    if (has(u"CODETYPEVOIE"_s) && !md.sortieTypeVoie(get(u"CODETYPEVOIE"_s).trimmed()))
        return false;
    texte(u"LIBELLEVOIE"_s);
    texte(u"COMPLEMENT"_s);
    texte(u"LIEUDIT"_s);
    // Only "T", in any case, forces the postal code. Any other value clears the forcing.
    if (has(u"FORCER_CP"_s))
        md.setForcerCP(get(u"FORCER_CP"_s).trimmed().toUpper() == u"T");

    // Postal code and commune: given both, the save's check matches the pair; given one, the
    // window's look-up completes the other.
    const QString cp = get(u"CODEPOSTAL"_s).trimmed();
    // The commune is upper-cased before it is typed and looked up.
    const QString ville = get(u"LIBELLECOMMUNE"_s).trimmed().toUpper();
    if (has(u"CODEPOSTAL"_s))
        md.saisieCodePostal(cp);
    if (has(u"LIBELLECOMMUNE"_s))
        md.saisieVille(ville);
    // Lists the distinct communes or postal codes of the look-up, separated by commas, in the
    // message's %2.
    const auto plusieurs = [&port](const ResultatRecherche &r, const QString &texteMessage, bool villes) {
        QStringList choix;
        for (const LigneCodePostal &l : r.lignes)
            choix << (villes ? l.ville : l.codePostal);
        choix.removeDuplicates();
        port.messageErreur(texteMessage.arg(choix.join(u", "_s)));
    };
    // With only a postal code, and unless the code is forced, the commune is looked up. No match,
    // or several, stops saisir.
    if (!cp.isEmpty() && ville.isEmpty() && !md.forcerCP()) {
        const ResultatRecherche r = md.sortieCodePostal();
        if (r.issue == ResultatRecherche::Aucun) {
            port.messageErreur(
                u"Le code postal %1 ne correspond à aucune commune : vérifiez CODEPOSTAL."_s.arg(cp));
            return false;
        }
        if (r.issue == ResultatRecherche::Plusieurs) {
            plusieurs(
                r, u"Plusieurs communes ont le code postal %1 : indiquez LIBELLECOMMUNE parmi %2."_s.arg(cp),
                true);
            return false;
        }
    } else if (cp.isEmpty() && !ville.isEmpty() && !md.forcerCP()) {
        const ResultatRecherche r = md.sortieVille();
        if (r.refocus)
            return false;
        if (r.issue == ResultatRecherche::Plusieurs) {
            plusieurs(
                r, u"Plusieurs codes postaux pour la commune %1 : indiquez CODEPOSTAL parmi %2."_s.arg(ville),
                false);
            return false;
        }
    }
    // The final check catches a refusal by any field typed after the last check.
    return ok();
}

} // namespace

int runRegister(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    QString code, fichier;
    // Members in order: --from, the unknown-option message, three unused messages, then the
    // handler for plain words, which takes the client code.
    const LigneOptions ligne{
        {{u"--from"_s, &fichier, u"register : l'option --from attend le chemin du fichier."_s}},
        [](const QString &mot) { return u"register : option inconnue %1."_s.arg(mot); },
        {},
        {},
        {},
        [&code](const QString &mot) {
            // A second plain word is refused and named in the message.
            if (!code.isEmpty())
                return u"register : un seul code client est attendu (« %1 » en trop)."_s.arg(mot);
            code = mot;
            return QString();
        },
    };
    if (const auto error = lireOptions(args, ligne))
        return usageError(*error);
    if (code.isEmpty())
        return usageError(u"register : indiquez le code du client à inscrire."_s);
    if (fichier.isEmpty())
        return usageError(u"register : indiquez le fichier des données du client avec --from FICHIER."_s);
    Valeurs valeurs;
    // The file is read before the Session is created, so a bad file never opens the database.
    if (const QString error = lireFichier(fichier, valeurs); !error.isEmpty())
        return usageError(error);

    Session session(std::move(global));
    if (!session.database())
        return ExitUsage;
    CliPort &port = session.port();
    QTextStream &out = session.out();
    bool inscrit = false;
    const bool ran = session.run([&] {
        TMdBaseFactDev &data = session.data();
        // When no client is returned, the action ends with nothing printed here.
        const auto client = ChoisirClientAInscrire(data, port, code);
        if (!client)
            return;
        TMdInscrireClient md(data);
        // The record must be open for the client before saisir types into it.
        md.ouvrir(client->code);
        if (!saisir(md, data, port, valeurs))
            return;
        const auto get = [&valeurs](const QString &cle) {
            const auto it = valeurs.find(cle);
            return it == valeurs.end() ? QString() : it->second;
        };
        // Absent keys give empty strings, so the confirmation mail and the bank details are always
        // passed, even when empty.
        const ResultatInscription r = md.inscrire(session.urssaf(), get(u"CONFIRMER_MAIL"_s),
                                                  {get(u"IBAN"_s), get(u"BIC"_s), get(u"TITULAIRE"_s)});
        inscrit = r.issue == ResultatInscription::Inscrit;
        if (inscrit)
            out << "Client " << client->code << " inscrit : identifiant URSSAF " << r.idClientUrssaf
                << Qt::endl;
    });
    // Covers an ending without an error message, such as no client being returned or an issue
    // other than Inscrit.
    if (!inscrit && !port.errorShown())
        out << "Client " << code << " non inscrit." << Qt::endl;
    // As every command: 1 only when an error was shown or an exception ended the action. Whether the
    // client was registered is said on the line above.
    return session.status(ran);
}

} // namespace velora::cli
