/*
 * Runs the window tour. It opens a data module on the configured database, then builds the windows
 * one after another, each in its own block so it is destroyed before the next. Each window is
 * filled from that database, photographed to a PNG in the given folder and hidden. Tour keeps one
 * log line per picture and counts failed saves. A window whose sample data is missing is skipped
 * without counting as a failure. The result is 1 when the database cannot be read or any picture
 * fails, and 0 otherwise.
 */
#include "app/ui/VisiteFenetres.h"

#include "app/HttpClientViaPort.h"
#include "app/Startup.h"
#include "app/ui/FAide.h"
#include "app/ui/FAttenteMaj.h"
#include "app/ui/FLoginAE.h"
#include "app/ui/QtUserInterfacePort.h"
#include "app/ui/TachesPrincipale.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Secrets.h"
#include "base/UserInterfacePort.h"
#include "base/ui/FAttenteChargement.h"
#include "base/ui/FMemoImport.h"
#include "base/ui/FMessage.h"
#include "base/ui/FMessageInfoAsk.h"
#include "base/ui/UComponents.h"
#include "base/ui/UScreenshot.h"
#include "clients/ui/FAideClient.h"
#include "clients/ui/FInscrireClient.h"
#include "clients/ui/FSAPSelCommuneNaiss.h"
#include "clients/ui/FSAPSelPaysNaiss.h"
#include "dashboard/ui/FTableauDeBord.h"
#include "data/AppSettings.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "invoices/ui/FDdeLstFacturesSP.h"
#include "invoices/ui/FDetailFactureSP.h"
#include "invoices/ui/FInfosDdePaiement.h"
#include "invoices/ui/FNumFact.h"
#include "invoices/ui/FSelectionDateFact.h"
#include "planning/ui/FPlanning.h"
#include "planning/ui/FRendezVousSimple.h"
#include "requests/ui/FDdePaiement.h"
#include "settings/ui/FParametrageSAP.h"
#include "urssaf/Echange.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace velora {

using namespace ui;

namespace {

// Lets the window lay out and paint before its picture is taken.
void settle(QWidget *w)
{
    // Shown first. Then events are processed for 150 ms, at most 20 ms per call, so layout and
    // paint run before the picture is taken. The wait is fixed, not tied to any condition.
    w->show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class Tour
{
public:
    Tour(const QString &dir, QTextStream &out) : m_dir(dir), m_out(out) {}

    // Returns whether the PNG was saved. Callers ignore this and rely on the failure count.
    bool shoot(QWidget *w, const QString &name)
    {
        settle(w);
        const QString path = QDir(m_dir).filePath(name + u".png"_s);
        const bool ok = saveScreenshot(w, path);
        m_out << (ok ? "PNG: " : "ECHEC: ") << path << Qt::endl;
        // The first arg fills %1 and %2, and the next two fill %3 and %4, giving for example
        // "14:03:07  principale.png  1024 × 768".
        m_saved << (ok ? u"%1  %2.png  %3 × %4"_s.arg(QTime::currentTime().toString(u"hh:mm:ss"_s), name)
                             .arg(w->width())
                             .arg(w->height())
                       : u"%1  %2.png  non enregistrée"_s.arg(QTime::currentTime().toString(u"hh:mm:ss"_s),
                                                              name));
        // Hidden once photographed. The object itself lives until its block ends.
        w->hide();
        m_failures += ok ? 0 : 1;
        return ok;
    }

    // Writes the lines gathered so far. The path is returned even when the file cannot be opened.
    QString writeLog() const
    {
        const QString path = QDir(m_dir).filePath(u"visite.log"_s);
        QFile f(path);
        // Truncate makes each call rewrite the whole log.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream s(&f);
            s << QString(75, u'-') << '\n'
              << QDateTime::currentDateTime().toString(u"dd/MM/yyyy hh:mm:ss"_s)
              << " VISITE DES FENETRES DE VELORA SAP\n"
              << QString(75, u'-') << '\n';
            for (const QString &line : m_saved)
                s << line << '\n';
        }
        return path;
    }

    int failures() const { return m_failures; }

private:
    QString m_dir;
    QTextStream &m_out;
    QStringList m_saved;
    int m_failures = 0;
};

} // namespace

// The port's pickers read this tour's data module. `finDemarrage` is called once that module
// exists.
int runTour(const QString &dir, AppSettings &settings, ui::QtUserInterfacePort &port, const Clock &clock,
            const std::function<void()> &finDemarrage)
{
    QTextStream out(stdout);
    QDir().mkpath(dir);
    TMdBaseFactDev md(settings.connectionParams(), port, clock, settings.supportAddress());
    port.setDataModule(&md);
    finDemarrage();
    QString client;
    try {
        // A database without the company row is treated like an unreadable one.
        if (md.QrEntreprise().empty())
            throw Error(u"la base ne contient pas l'entreprise."_s);
        const auto clients = md.QrClient();
        // The first client's name goes into the question message below. It is empty when there are
        // no clients.
        client = clients.empty() ? QString() : clients.front().text(u"CLI_RAISOC"_s);
    } catch (const std::exception &e) {
        QTextStream(stderr) << "Base de données inaccessible : " << QString::fromUtf8(e.what())
                            << "\nIndiquez la base avec VELORA_SAP_DATABASE, puis relancez la visite.\n";
        return 1;
    }

    std::unique_ptr<HttpClient> http = makeCurlHttpClient();
    Tour tour(dir, out);
    {
        // Each block scopes one window, so it is destroyed before the next is built.
        TFrmAttenteMaj w;
        tour.shoot(&w, u"attente-maj"_s);
    }
    {
        TFrmLoginAE w(port, [&md] { return lirePwd(md); });
        tour.shoot(&w, u"connexion"_s);
    }
    {
        // Assigned only after construction, because the task table is built before the window
        // exists. QPointer clears itself when the window is destroyed.
        QPointer<QWidget> parent;
        TFrmPrincipale w(md, port, settings.publisherUrl(),
                         tachesDisponibles(md, port, *http, settings, parent));
        parent = &w;
        tour.shoot(&w, u"principale"_s);
        // Opens the menu, then polls every 10 ms for up to 2 s until it reports being at rest. The
        // picture is taken even if the limit is reached first.
        w.setMenuOuvert(true);
        QElapsedTimer t;
        t.start();
        while (!w.menuAuRepos() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        tour.shoot(&w, u"principale-menu"_s);
    }
    {
        TFrmParametrageSAP w(md, port, *http, settings.urssafBaseUrl());
        // When the window fails to open, no picture is taken and no failure is counted.
        if (w.ouvrir())
            tour.shoot(&w, u"parametrage"_s);
    }
    {
        UrssafContext urssaf =
            contexteUrssaf(*http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, clock);
        // The first client by code that has a row in CLI_SAP.
        const auto first = md.db().selectOne(u"SELECT C.CLI_CODE, C.CLI_RAISOC FROM CLIENT C WHERE EXISTS "
                                             "(SELECT 1 FROM CLI_SAP S WHERE S.CLI_CODE = C.CLI_CODE) "
                                             "ORDER BY C.CLI_CODE"_s);
        if (first) {
            TFrmInscrireClient w(md, urssaf, first->text(u"CLI_RAISOC"_s), first->text(u"CLI_CODE"_s));
            tour.shoot(&w, u"inscription-client"_s);
        }
    }
    {
        UrssafContext urssaf =
            contexteUrssaf(*http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, clock);
        TFrmDdePaiement w(md, urssaf);
        if (w.ouvrir()) {
            EditeurDdePaiement &e = w.editeur();
            tour.shoot(&w, u"demandes-liste"_s);
            // Shown again because shoot() hid it, and the detail and history pictures need it
            // visible.
            w.show();
            // The detail of the first request of several invoices, then the history of the first
            // invoice that has answers.
            for (std::size_t i = 1; i < e.liste().size(); ++i) {
                // The scan starts at the second row and stops at the first row whose ORDER_ID
                // exceeds 1.
                if (e.liste()[i].integer(u"ORDER_ID"_s) > 1) {
                    e.setCourant(int(i));
                    runAction(port, [&e] { e.modifier(); });
                    w.afficher();
                    tour.shoot(&w, u"demandes-detail"_s);
                    // Back to the list so the history search below starts from it.
                    e.retourListe();
                    break;
                }
            }
            for (std::size_t i = 0; i < e.liste().size(); ++i) {
                // A row qualifies when its invoice number has at least one answer in
                // QrSAPDdePaiementRetour.
                if (!e.md().QrSAPDdePaiementRetour(e.liste()[i].text(u"NUMFACTURECLIENT"_s)).empty()) {
                    e.setCourant(int(i));
                    runAction(port, [&e] { e.ouvrirHistorique(); });
                    w.afficher();
                    tour.shoot(&w, u"demandes-historique"_s);
                    break;
                }
            }
        }
    }
    {
        TFrmAideClient w(md.db());
        tour.shoot(&w, u"recherche-client"_s);
    }
    {
        TFrmSAPSelPaysNaiss w(md.db());
        tour.shoot(&w, u"pays-naissance"_s);
    }
    {
        TFrmSAPSelCommuneNaiss w(md.db());
        tour.shoot(&w, u"commune-naissance"_s);
    }
    {
        TFrmMessageInfo w(u"Inscription abandonnée"_s);
        tour.shoot(&w, u"message-info"_s);
    }
    {
        TFrmMessagesErreur w(
            u"Aucune demande de paiement n'a été transmise à l'Urssaf : suivi impossible."_s);
        tour.shoot(&w, u"message-erreur"_s);
    }
    {
        // The last three arguments are left empty.
        TFrmMessageInfoAsk w(u"Confirmez-vous que vous souhaitez inscrire le client "_s + client + u" ?"_s,
                             {}, {}, {});
        tour.shoot(&w, u"message-question"_s);
    }
    {
        TFrmAttenteChargement w;
        w.setTexte(u"Chargement des demandes de paiement... veuillez patienter"_s);
        tour.shoot(&w, u"attente-chargement"_s);
    }
    {
        TFrmAttenteChargement w;
        w.setTexte(u"Connexion à l'Urssaf en cours..."_s);
        // An empty callback: the cancel button shows but does nothing.
        w.proposerAnnulation([] {});
        tour.shoot(&w, u"attente-echange"_s);
    }
    {
        TFrmAttenteChargement w;
        w.setTexte(u"Transmission des demandes de paiement à l'Urssaf en cours..."_s);
        // The same note executerEchange shows for a transfer that cannot be stopped.
        w.interdireAnnulation(QtUserInterfacePort::NoteNonAnnulable);
        tour.shoot(&w, u"attente-envoi"_s);
    }
    {
        TFrmSelectionDateFact w(port, clock, u"AV"_s);
        w.setDateProposee(clock.today());
        tour.shoot(&w, u"date-avoir"_s);
        // Its calendar, in French like every date of the program.
        settle(&w);
        // The button is found by object name, and the calendar only after the click. If either is
        // missing, that picture is skipped.
        if (auto *bouton = w.findChild<QToolButton *>(u"BtnCalendrier"_s)) {
            bouton->click();
            if (auto *calendrier = w.findChild<QCalendarWidget *>())
                tour.shoot(calendrier, u"date-avoir-calendrier"_s);
        }
    }
    {
        TFrmNumFact w(port, md.db(), u"AV"_s);
        tour.shoot(&w, u"numero-avoir"_s);
    }
    {
        TFrmPlanning w(md, port, clock, settings.sharedFolder());
        settle(&w);
        // An occurrence of a series selected, as the user would before changing it.
        const VuePlanning &vue = w.Planner()->vue();
        // vue.recurrents is indexed like vue.items. The first recurrent item is selected.
        for (int i = 0; i < int(vue.items.size()); ++i)
            if (vue.recurrents[size_t(i)]) {
                w.Planner()->selectionnerItem(i);
                break;
            }
        tour.shoot(&w, u"planning"_s);
        // The same window is photographed a second time in day view.
        w.RbVueJour()->setChecked(true);
        tour.shoot(&w, u"planning-jour"_s);
    }
    {
        TMdPlanning planning(md, port);
        planning.open();
        const auto &rows = planning.rendezVous();
        // The first appointment whose RECURRENCY text contains INTERVAL.
        const auto serie = std::find_if(rows.begin(), rows.end(), [](const RendezVous &r) {
            return r.RECURRENCY.contains(u"INTERVAL"_s);
        });
        if (serie != rows.end()) {
            TFrmRendezVousSimple w(planning, port, clock);
            w.charger(*serie, serie->STARTTIME.date(), serie->STARTTIME.time(), serie->ENDTIME.time());
            tour.shoot(&w, u"rendez-vous"_s);
        }
        TFrmRendezVousSimple nouveau(planning, port, clock);
        // An empty appointment today from 14:00 to 15:30. `activated` is emitted by hand because
        // setCurrentIndex alone does not emit it.
        nouveau.charger(RendezVous{}, clock.today(), QTime(14, 0), QTime(15, 30));
        nouveau.Freq()->setCurrentIndex(TousLesMois);
        emit nouveau.Freq()->activated(TousLesMois);
        nouveau.RbPremier()->click();
        tour.shoot(&nouveau, u"rendez-vous-mensuel"_s);
    }
    {
        TFrmAidePrestation w(md.db());
        tour.shoot(&w, u"selection-prestation"_s);
    }
    {
        // The invoices offered to a payment request, for the client of the latest one, and its detail.
        const ContexteFactures contexte{md.db(), port, clock, settings.sharedFolder(),
                                        settings.supportAddress()};
        // At most one row: the latest FA invoice that is unpaid, not cancelled, has a line with
        // SERV_PERS 'T' and has no payment request. Rows are ordered by date, then number,
        // descending.
        const auto derniere = md.db().selectOne(
            u"SELECT FIRST 1 F.DF_NUM, F.DF_DATE, F.CLI_CODE FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND "
            "F.DF_REGLEE = 'F' AND F.DF_ANNULEE = 'F' AND EXISTS (SELECT 1 FROM LIGNE_DF L WHERE L.DF_NUM = "
            "F.DF_NUM AND L.DF_TYPE = F.DF_TYPE AND L.SERV_PERS = 'T') AND "_s +
            lignesdp::sqlSansDemande(u"F"_s) + u" ORDER BY F.DF_DATE DESC, F.DF_NUM DESC"_s);
        if (derniere) {
            TFrmDdeLstFacturesSP w(contexte, derniere->text(u"CLI_CODE"_s));
            w.ouvrir();
            tour.shoot(&w, u"factures-demande"_s);
            // The detail shows that same invoice, identified by its date, type FA, number and
            // client.
            TFrmDetailFactureSP d(contexte, {derniere->dateTime(u"DF_DATE"_s), u"FA"_s,
                                             derniere->text(u"DF_NUM"_s), derniere->text(u"CLI_CODE"_s)});
            d.ouvrir();
            tour.shoot(&d, u"detail-facture"_s);
        }
    }
    {
        // The follow-up over the whole demo period, so that every status shows.
        TFrmInfosDdePaiement w(
            contexteUrssaf(*http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, clock));
        settle(&w);
        // The period runs from two years before the clock's date up to that date.
        w.setPeriode(clock.today().addYears(-2), clock.today());
        tour.shoot(&w, u"suivi-demandes"_s);
    }
    {
        TFrmTableauDeBord w(md, port, clock);
        settle(&w);
        w.afficherMois(12);
        tour.shoot(&w, u"tableau-de-bord"_s);
    }
    {
        // The viewer shows the tour's own log: what was saved so far.
        TFrmMemoImport w(nullptr, u"Visite des fenêtres"_s, tour.writeLog());
        // The log was written before this picture, so the file on disk lists only the pictures
        // taken before it.
        tour.shoot(&w, u"journal"_s);
    }
    {
        // With its menu as AIDE opens it; the picture opens no browser.
        TFrmAide w(nullptr, QUrl(u"qrc:/aide/guide/suivi-demandes.md"_s), [] {});
        tour.shoot(&w, u"aide"_s);
    }
    // Zero only when every save succeeded.
    return tour.failures() == 0 ? 0 : 1;
}

} // namespace velora
