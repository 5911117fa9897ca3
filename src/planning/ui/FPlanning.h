#pragma once
// "Planning de mon activité": the appointments by day or by week in a day planner of our own,
// with the month calendar, today's date and the actions on appointments (the export of the planning
// shown to a PDF file among them). The drawing itself is planning/UDessinPlanning.h.

#include "base/ui/FAjoutDataRef.h"
#include "planning/MPlanning.h"
#include "planning/UDessinPlanning.h"

#include <QPointer>
#include <QWidget>

class QCalendarWidget;
class QLabel;
class QRadioButton;
class QScrollArea;

namespace velora {

class Clock;
class TMdBaseFactDev;
class UserInterfacePort;

// The day planner: 30-minute slots over the whole day, one column per day shown.
class PlannerJours : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HauteurCreneau = 22;
    static constexpr int HauteurEntete = 26;

    explicit PlannerJours(QWidget *parent = nullptr);

    void setVue(VuePlanning vue);
    const VuePlanning &vue() const { return m_vue; }

    // The selected item (index in vue().items), -1 when none.
    int itemSelectionne() const { return m_vue.selection; }
    void selectionnerItem(int index);
    // The selected cells: the start of the first and the end of the last.
    QDateTime debutSelection() const { return m_selDebut; }
    QDateTime finSelection() const { return m_selFin; }
    void selectionnerCellules(const QDateTime &debut, const QDateTime &fin);

    QRectF rectItem(int index) const;
    QSize sizeHint() const override;

signals:
    void selectionChangee();
    void itemDeplace(int index, const QDateTime &nouveauDebut);
    void doubleClicItem(int index);
    void doubleClicCellule();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    GeometriePlanning geometrie() const;
    int itemA(const QPointF &point) const;
    double hautVisible() const;

    VuePlanning m_vue;
    QDateTime m_selDebut;
    QDateTime m_selFin;
    QDateTime m_ancre;
    int m_glisse = -1;
    QPointF m_depart;
    QDateTime m_cible;
    bool m_deplace = false;
};

class TFrmPlanning : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    static inline const QString NomFichierPdf = QStringLiteral("Planning.pdf");

    TFrmPlanning(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock, QString dossierPartage,
                 QWidget *parent = nullptr);

    TMdPlanning &MdPlanning() { return m_md; }
    PlannerJours *Planner() const { return m_planner; }
    QCalendarWidget *Calendrier() const { return m_calendrier; }
    QRadioButton *RbVueJour() const { return m_vueJour; }
    QRadioButton *RbVueSemaine() const { return m_vueSemaine; }
    QLabel *LblAujourdhui() const { return m_aujourdhui; }
    QAction *ActAjouter() const { return m_ajouter; }
    QAction *ActModifier() const { return m_modifier; }
    QAction *ActSupprimer() const { return m_supprimer; }
    QAction *ActExporter() const { return m_exporter; }
    QAction *ActExporterAgenda() const { return m_exporterAgenda; }
    QAction *ActFacturer() const { return m_facturer; }

    QDate premierJour() const { return m_premierJour; }
    void setPremierJour(const QDate &jour);
    void rafraichir();

    void ActAjouterExecute();
    void ActModifierExecute();
    void ActSupprimerExecute();
    void ActExporterExecute();
    void ActExporterAgendaExecute();
    void ActFacturerExecute();

protected:
    void showEvent(QShowEvent *event) override;
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;

private:
    void choisirVue();
    void executerEditeur(RendezVous row, const QDate &jour, const QTime &debut, const QTime &fin);
    const RendezVous *rendezVousSelectionne() const;

    UserInterfacePort &m_ui;
    const Clock &m_clock;
    QString m_dossier;
    TMdPlanning m_md;
    QDate m_premierJour;
    bool m_ouvert = false;
    QAction *m_ajouter;
    QAction *m_modifier;
    QAction *m_supprimer;
    QAction *m_exporter;
    QAction *m_exporterAgenda;
    QAction *m_facturer;
    PlannerJours *m_planner;
    QScrollArea *m_defilement;
    QCalendarWidget *m_calendrier;
    QRadioButton *m_vueJour;
    QRadioButton *m_vueSemaine;
    QLabel *m_aujourdhui;
    QWidget *m_voile;
};

// The main window's "PLANNING": opens the planning modally and returns when it closes.
void ouvrirPlanning(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock,
                    const QString &dossierPartage, QWidget *parent);

} // namespace velora
