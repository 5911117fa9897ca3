// requests list|create|recompute|send|delete|history: the payment request window without the window.
// Each sub-command runs the window's own actions in the order a user would click them.
#include "base/Clock.h"
#include "base/UFormat.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "data/MBaseFactDev.h"
#include "requests/EditeurDdePaiement.h"
#include "urssaf/Echange.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

const char *const kUsage = "Usage : velora-sap-cli requests COMMANDE\n"
                           "  list [--client TEXTE] [--nom TEXTE] [--prenoms TEXTE]\n"
                           "  create CODE_CLIENT --invoices NUM[,NUM…]\n"
                           "  recompute ID\n"
                           "  send ID | send --all\n"
                           "  delete ID\n"
                           "  history NUM\n";

// The search edits of the window hold 7 characters.
constexpr int kLongueurRecherche = 7;

int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

// The choice between one request and all is the command's, not an answer of --answers; the
// progress of a bulk send goes to standard error.
class RequestsPort : public CliPort
{
public:
    RequestsPort(QTextStream &out) : CliPort(out), m_out(out) {}
    std::optional<bool> toutes;

    bool messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                        const QString &bouton2) override
    {
        if (!toutes || ligne1 != demande::ToutesOuSelection)
            return CliPort::messageInfoAsk(ligne1, ligne2, bouton1, bouton2);
        const QString choix = *toutes ? bouton1 : bouton2;
        m_out << u"QUESTION: %1 [%2/%3] -> %4"_s.arg(ligne1, bouton1, bouton2, choix) << Qt::endl;
        return *toutes;
    }

    void progress(int, int, const QString &text) override
    {
        if (text.isEmpty())
            return;
        QTextStream err(stderr);
        err << text << Qt::endl;
    }

private:
    QTextStream &m_out;
};

QString texteDate(const db::Row &row, const QString &column)
{
    return formatDate(row.date(column));
}

QString texteMontant(const db::Row &row, const QString &column)
{
    return QString::number(row.number(column), 'f', 2);
}

void imprimerListe(QTextStream &out, const std::vector<db::Row> &rows)
{
    out << "ID\tORDER_ID\tCLI_CODE\tNOMUSAGE\tPRENOMS\tNUMFACTURECLIENT\tMNTFACTURETTC\tDATE_ENVOI_DEMANDE\t"
           "IDDEMANDEPAIEMENT\tSTATUTDEMANDE\tLIBSTATUTDEMANDE"
        << Qt::endl;
    for (const db::Row &r : rows) {
        out << QStringList{r.text(u"ID"_s),
                           r.text(u"ORDER_ID"_s),
                           r.text(u"CLI_CODE"_s),
                           r.text(u"NOMUSAGE"_s),
                           r.text(u"PRENOMS"_s),
                           r.text(u"NUMFACTURECLIENT"_s),
                           texteMontant(r, u"MNTFACTURETTC"_s),
                           texteDate(r, u"DATE_ENVOI_DEMANDE"_s),
                           r.text(u"IDDEMANDEPAIEMENT"_s),
                           r.text(u"STATUTDEMANDE"_s),
                           r.text(u"LIBSTATUTDEMANDE"_s)}
                   .join(u'\t')
            << Qt::endl;
    }
}

void imprimerHistorique(QTextStream &out, const std::vector<db::Row> &rows)
{
    out << "NUMFACTURETIERS\tSTATUT_RETOUR\tSTATUT_RETOUR_LIB\tIDDEMANDEDEPAIEMENT\tDATE_RETOUR\tSTATUT\t"
           "LIB_STATUT\tERRCODE\tERRMESSAGE\tERRDESCRIPTION"
        << Qt::endl;
    for (const db::Row &r : rows) {
        QStringList cells{r.text(u"NUMFACTURETIERS"_s),   r.text(u"STATUT_RETOUR"_s),
                          r.text(u"STATUT_RETOUR_LIB"_s), r.text(u"IDDEMANDEDEPAIEMENT"_s),
                          texteDate(r, u"DATE_RETOUR"_s), r.text(u"STATUT"_s),
                          r.text(u"LIB_STATUT"_s),        r.text(u"ERRCODE"_s),
                          r.text(u"ERRMESSAGE"_s),        r.text(u"ERRDESCRIPTION"_s)};
        for (QString &c : cells)
            c.replace(u'\t', u' ').replace(u'\n', u' ').remove(u'\r');
        out << cells.join(u'\t') << Qt::endl;
    }
}

struct Requete
{
    QString sous;
    QString argument;
    FiltreDemandes filtre;
    QStringList factures;
    bool toutes = false;
};

QString lireArguments(const QStringList &args, Requete &r)
{
    if (args.isEmpty())
        return u"requests : indiquez la commande (list, create, recompute, send, delete ou history)."_s;
    r.sous = args.front();
    static const QStringList connues = {u"list"_s, u"create"_s, u"recompute"_s,
                                        u"send"_s, u"delete"_s, u"history"_s};
    if (!connues.contains(r.sous))
        return u"requests : commande inconnue « %1 »."_s.arg(r.sous);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const auto valeur = [&](QString &cible) -> QString {
            if (i + 1 >= args.size())
                return u"requests %1 : l'option %2 attend une valeur."_s.arg(r.sous, a);
            cible = args.at(++i);
            return {};
        };
        QString erreur;
        if (r.sous == u"list"_s && a == u"--client"_s)
            erreur = valeur(r.filtre.client);
        else if (r.sous == u"list"_s && a == u"--nom"_s)
            erreur = valeur(r.filtre.nom);
        else if (r.sous == u"list"_s && a == u"--prenoms"_s)
            erreur = valeur(r.filtre.prenoms);
        else if (r.sous == u"create"_s && a == u"--invoices"_s) {
            QString liste;
            erreur = valeur(liste);
            for (const QString &num : liste.split(u',', Qt::SkipEmptyParts))
                r.factures << num.trimmed();
        } else if (r.sous == u"send"_s && a == u"--all"_s)
            r.toutes = true;
        else if (a.startsWith(u"--"_s))
            erreur = u"requests %1 : option inconnue %2."_s.arg(r.sous, a);
        else if (r.argument.isEmpty() && r.sous != u"list"_s)
            r.argument = a;
        else
            erreur = u"requests %1 : argument en trop « %2 »."_s.arg(r.sous, a);
        if (!erreur.isEmpty())
            return erreur;
    }
    if (r.sous == u"create"_s && (r.argument.isEmpty() || r.factures.isEmpty()))
        return u"requests create : indiquez le code du client et ses factures (--invoices NUM,NUM)."_s;
    if (r.sous == u"create"_s && r.factures.size() > demande::NbLignesMax)
        return u"requests create : 10 factures au plus par demande de paiement."_s;
    if (r.sous == u"history"_s && r.argument.isEmpty())
        return u"requests history : indiquez le numéro de la facture."_s;
    if (r.sous == u"send"_s && r.toutes == !r.argument.isEmpty())
        return u"requests send : indiquez soit le numéro de la demande, soit --all."_s;
    if ((r.sous == u"recompute"_s || r.sous == u"delete"_s || (r.sous == u"send"_s && !r.toutes))) {
        bool ok = false;
        r.argument.toInt(&ok);
        if (!ok)
            return u"requests %1 : indiquez le numéro (entier) de la demande de paiement."_s.arg(r.sous);
    }
    return {};
}

// Stands the list on the first row of request `id`; false after the message when there is none.
bool surDemande(EditeurDdePaiement &editeur, CliPort &port, int id)
{
    if (editeur.positionnerSurDemande(id))
        return true;
    port.messageErreur(u"La demande de paiement N° %1 n'existe pas : vérifiez son numéro avec "
                       u"« velora-sap-cli requests list »."_s.arg(id));
    return false;
}

} // namespace

int runRequests(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    Requete r;
    if (const QString error = lireArguments(args, r); !error.isEmpty())
        return usageError(error);

    QTextStream out(stdout);
    RequestsPort port(out);
    applyAnswers(global, port);
    CliSettings settings(global);
    const auto params = requiredDatabase(settings, port);
    if (!params)
        return ExitUsage;
    Clock clock;
    std::unique_ptr<TMdBaseFactDev> data;
    std::unique_ptr<EditeurDdePaiement> editeur;
    const bool ran = runAction(port, [&] {
        data = std::make_unique<TMdBaseFactDev>(*params, port, clock, settings.app().supportAddress());
        editeur = std::make_unique<EditeurDdePaiement>(*data);
        EditeurDdePaiement &e = *editeur;
        if (r.sous == u"history"_s) {
            const auto rows = e.md().QrSAPDdePaiementRetour(r.argument);
            if (rows.empty()) {
                port.messageInfo(demande::AucunHistorique.toString());
                return;
            }
            imprimerHistorique(out, rows);
            return;
        }
        e.ouvrir();
        if (r.sous == u"list"_s) {
            e.setFiltre({r.filtre.client.left(kLongueurRecherche), r.filtre.nom.left(kLongueurRecherche),
                         r.filtre.prenoms.left(kLongueurRecherche)});
            e.Recherche();
            e.chargerTout();
            imprimerListe(out, e.liste());
        } else if (r.sous == u"create"_s) {
            e.creerPourClient(r.argument);
            for (qsizetype i = 0; i < r.factures.size(); ++i) {
                const int n = int(i) + 1;
                if (n > 1)
                    e.BtnAddLigneClick();
                // A refused number leaves the line empty, as in the window; an unknown one is then
                // looked for with the magnifier, whose selection nobody answers here.
                const bool pris = runAction(port, [&] { e.saisirNumFact(n, r.factures.at(i)); });
                if (!pris && !e.md().QrRechFacture(r.factures.at(i), e.cds().CLI_CODE))
                    e.BtnLoupe(n, r.factures.at(i));
            }
            e.BtnEnregistrerClick();
            if (e.idEnregistre() != 0)
                out << "DEMANDE: " << e.idEnregistre() << Qt::endl;
        } else if (r.sous == u"recompute"_s) {
            if (!surDemande(e, port, r.argument.toInt()))
                return;
            e.ActModifierExecute();
            e.BtnRafraichirClick();
        } else if (r.sous == u"send"_s) {
            port.toutes = r.toutes;
            if (!r.toutes && !surDemande(e, port, r.argument.toInt()))
                return;
            const auto http = makeCurlHttpClient();
            UrssafContext urssaf = contexteUrssaf(*http, settings.app().urssafBaseUrl(),
                                                  settings.app().sharedFolder(), port, *data, clock);
            e.ActEnvoyerDdeExecute(urssaf);
        } else if (r.sous == u"delete"_s) {
            if (!surDemande(e, port, r.argument.toInt()))
                return;
            e.ActSupprimerExecute();
        }
    });
    return exitStatus(ran, port);
}

} // namespace velora::cli
