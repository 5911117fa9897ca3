// requests list|create|recompute|send|delete|history: the payment request window without the window.
// Each sub-command runs the window's own actions in the order a user would click them.
#include "base/UFormat.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "data/MBaseFactDev.h"
#include "requests/EditeurDdePaiement.h"
#include "urssaf/UClasses.h"

#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// Runs the sub-commands of the payment request editor without its window. lireArguments checks the
// sub-command, its options and its argument before the database is opened. runRequests then drives
// one EditeurDdePaiement in the order a user would. history reads returns directly. Every other
// sub-command first calls ouvrir, then filters, fills lines, or places the list on a request
// before recomputing, sending or deleting it. RequestsPort answers, from the command line, the one
// question of whether to send all requests. It sends bulk-send progress to standard error, so
// standard output keeps only the printed table.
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
    // Keeps the output stream so the question and its answer can be written next to the command's
    // other lines.
    RequestsPort(QTextStream &out) : CliPort(out), m_out(out) {}
    // Stays empty unless runRequests sets it for send. While empty, every question goes to
    // CliPort.
    std::optional<bool> toutes;

    bool messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                        const QString &bouton2) override
    {
        // Only the ToutesOuSelection question is answered from toutes. Any other question, or an
        // empty toutes, goes to the base port.
        if (!toutes || ligne1 != demande::ToutesOuSelection)
            return CliPort::messageInfoAsk(ligne1, ligne2, bouton1, bouton2);
        const QString choix = *toutes ? bouton1 : bouton2;
        // The question and the chosen button are echoed on standard output.
        m_out << u"QUESTION: %1 [%2/%3] -> %4"_s.arg(ligne1, bouton1, bouton2, choix) << Qt::endl;
        return *toutes;
    }

    // The counts are ignored, and empty texts are skipped.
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
    // Always two decimals, so 12.5 prints as "12.50".
    return QString::number(row.number(column), 'f', 2);
}

void imprimerListe(QTextStream &out, const std::vector<db::Row> &rows)
{
    out << "ID\tORDER_ID\tCLI_CODE\tNOMUSAGE\tPRENOMS\tNUMFACTURECLIENT\tMNTFACTURETTC\tDATE_ENVOI_DEMANDE\t"
           "IDDEMANDEPAIEMENT\tSTATUTDEMANDE\tLIBSTATUTDEMANDE"
        << Qt::endl;
    // One tab-separated line per request, in the columns of the header above.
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
        // Tabs and line breaks in the cells become spaces, and carriage returns are dropped, so
        // each return stays on one line of the table.
        for (QString &c : cells)
            c.replace(u'\t', u' ').replace(u'\n', u' ').remove(u'\r');
        out << cells.join(u'\t') << Qt::endl;
    }
}

// Holds the checked command line: the sub-command, its one plain argument, the list filter, the
// invoice numbers and the --all flag.
struct Requete
{
    QString sous;
    QString argument;
    FiltreDemandes filtre;
    QStringList factures;
    bool toutes = false;
};

// Returns an empty string when the line is valid, otherwise the first error. Options are read from
// the words after the sub-command.
QString lireArguments(const QStringList &args, Requete &r)
{
    if (args.isEmpty())
        return u"requests : indiquez la commande (list, create, recompute, send, delete ou history)."_s;
    r.sous = args.front();
    static const QStringList connues = {u"list"_s, u"create"_s, u"recompute"_s,
                                        u"send"_s, u"delete"_s, u"history"_s};
    if (!connues.contains(r.sous))
        return u"requests : commande inconnue « %1 »."_s.arg(r.sous);
    LigneOptions ligne{
        {},
        [&r](const QString &mot) { return u"requests %1 : option inconnue %2."_s.arg(r.sous, mot); },
        [&r](const QString &nom) {
            return u"requests %1 : l'option %2 attend une valeur."_s.arg(r.sous, nom);
        },
        {},
        {},
        [&r](const QString &mot) {
            // list takes no plain argument. The other sub-commands take at most one.
            if (!r.argument.isEmpty() || r.sous == u"list"_s)
                return u"requests %1 : argument en trop « %2 »."_s.arg(r.sous, mot);
            r.argument = mot;
            return QString();
        },
    };
    if (r.sous == u"list"_s)
        ligne.options = {{u"--client"_s, &r.filtre.client},
                         {u"--nom"_s, &r.filtre.nom},
                         {u"--prenoms"_s, &r.filtre.prenoms}};
    else if (r.sous == u"create"_s)
        // Each --invoices adds its numbers to those of the ones before.
        ligne.options = {{u"--invoices"_s, Lecteur([&r](const QString &liste) -> std::optional<QString> {
                              // Empty pieces are skipped, so "12,,13" adds 12 and 13.
                              for (const QString &num : liste.split(u',', Qt::SkipEmptyParts))
                                  r.factures << num.trimmed();
                              return std::nullopt;
                          })}};
    else if (r.sous == u"send"_s)
        ligne.options = {{u"--all"_s, &r.toutes}};
    if (const auto erreur = lireOptions(args.mid(1), ligne))
        return *erreur;
    if (r.sous == u"create"_s && (r.argument.isEmpty() || r.factures.isEmpty()))
        return u"requests create : indiquez le code du client et ses factures (--invoices NUM,NUM)."_s;
    // A request with more invoice numbers than demande::NbLignesMax is refused before the database
    // is opened.
    if (r.sous == u"create"_s && r.factures.size() > demande::NbLignesMax)
        return u"requests create : 10 factures au plus par demande de paiement."_s;
    if (r.sous == u"history"_s && r.argument.isEmpty())
        return u"requests history : indiquez le numéro de la facture."_s;
    // Refused when both the request number and --all are given, or neither is.
    if (r.sous == u"send"_s && r.toutes == !r.argument.isEmpty())
        return u"requests send : indiquez soit le numéro de la demande, soit --all."_s;
    // These sub-commands need an integer request number. Only whether it parses is kept here; the
    // value is read again at run time.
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

    // The factory makes the Session build a RequestsPort, which port<RequestsPort>() then returns.
    Session session(std::move(global), Session::fabrique<RequestsPort>());
    if (!session.database())
        return ExitUsage;
    RequestsPort &port = session.port<RequestsPort>();
    QTextStream &out = session.out();
    // Declared outside the action, so the editor outlives session.run.
    std::unique_ptr<EditeurDdePaiement> editeur;
    const bool ran = session.run([&] {
        editeur = std::make_unique<EditeurDdePaiement>(session.data());
        EditeurDdePaiement &e = *editeur;
        // history reads the returns of one invoice number and does not call ouvrir.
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
            // Each filter is cut to the seven characters that the window's search fields hold.
            e.setFiltre({r.filtre.client.left(kLongueurRecherche), r.filtre.nom.left(kLongueurRecherche),
                         r.filtre.prenoms.left(kLongueurRecherche)});
            e.Recherche();
            // After the search, every row is loaded before the list is printed.
            e.chargerTout();
            imprimerListe(out, e.liste());
        } else if (r.sous == u"create"_s) {
            e.creerPourClient(r.argument);
            // Lines are numbered from 1. creerPourClient provides the first line, and each further
            // number adds one more.
            for (qsizetype i = 0; i < r.factures.size(); ++i) {
                const int n = int(i) + 1;
                if (n > 1)
                    e.ajouterLigne();
                // A refused number leaves the line empty, as in the window; an unknown one is then
                // looked for with the magnifier, whose selection nobody answers here.
                const bool pris = runAction(port, [&] { e.saisirNumFact(n, r.factures.at(i)); });
                // The invoice picker is used only when the number was refused and QrRechFacture
                // finds no such invoice for the request's client.
                if (!pris && !e.md().QrRechFacture(r.factures.at(i), e.cds().CLI_CODE))
                    e.choisirFacture(n, r.factures.at(i));
            }
            e.enregistrer();
            // An id of 0 means the request was not saved, and nothing is printed.
            if (e.idEnregistre() != 0)
                out << "DEMANDE: " << e.idEnregistre() << Qt::endl;
        } else if (r.sous == u"recompute"_s) {
            if (!surDemande(e, port, r.argument.toInt()))
                return;
            e.modifier();
            e.recalculer();
        } else if (r.sous == u"send"_s) {
            // Set before envoyer, so the all-or-one question is answered from --all.
            port.toutes = r.toutes;
            if (!r.toutes && !surDemande(e, port, r.argument.toInt()))
                return;
            e.envoyer(session.urssaf());
        } else if (r.sous == u"delete"_s) {
            if (!surDemande(e, port, r.argument.toInt()))
                return;
            e.supprimer();
        }
    });
    // The exit code depends on whether the action ran and whether an error was shown.
    return session.status(ran);
}

} // namespace velora::cli
