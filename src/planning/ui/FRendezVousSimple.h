/*
 * Declares the appointment form and the service picker. TFrmRendezVousSimple is built on
 * TFrmAjoutDataRef from the planning model, a UI port and a clock, assembles its widgets in the
 * private construire steps, and keeps an EditeurRendezVous by value that editeur() exposes. Its
 * accessors hand out the widgets it holds, and its overrides of showEvent, eventFilter, modifie
 * and abandonnerModifications hook it into the base form's handling. TFrmAidePrestation, built on
 * TFrmSelection_Aide, searches services by code, label and a three-way activity filter.
 * CreerRendezvousSimple and SelectPrestation wrap the two windows and report a cancel as nullopt.
 */
#pragma once
// "Création / Modification d'un rendez-vous": title, day and times, client, service, price, worker
// and the repetition; and "Sélection prestation", the service picker.

#include "base/ui/FAjoutDataRef.h"
#include "base/ui/FSelection_Aide.h"
#include "base/ui/UPanneauFiltre.h"
#include "planning/MPlanning.h"

// The Qt classes are only declared here: the members are pointers, so their full headers are
// needed only where the widgets are built or used.
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTimeEdit;
class QToolButton;

namespace velora {

// Declared only: the form keeps ChampDate by pointer and receives Clock and UserInterfacePort by
// reference, so no definition is needed here.
class ChampDate;
class Clock;
class UserInterfacePort;

class TFrmRendezVousSimple : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // md and ui are kept as reference members, so both must outlive the form; the clock is not
    // stored as a member.
    TFrmRendezVousSimple(TMdPlanning &md, UserInterfacePort &ui, const Clock &clock,
                         QWidget *parent = nullptr);
    ~TFrmRendezVousSimple() override;

    // Shows the row and the day and times the planning passes.
    void charger(const RendezVous &row, const QDate &jour, const QTime &debut, const QTime &fin);
    // A reference to the form's own member, valid for as long as the form lives.
    EditeurRendezVous &editeur() { return m_ed; }

    QLineEdit *EdSujet() const { return m_sujet; }
    QLineEdit *EdDate() const { return m_date; }
    QTimeEdit *EdHeureDebut() const { return m_heureDebut; }
    QTimeEdit *EdHeureFin() const { return m_heureFin; }
    QComboBox *Freq() const { return m_freq; }
    QComboBox *CbxIntervalleJS() const { return m_intervalleJS; }
    QComboBox *CbxIntervalleMA() const { return m_intervalleMA; }
    // jour indexes the plain seven-slot array with no bounds check, so it must lie between 0 and
    // 6.
    QToolButton *BtnJour(int jour) const { return m_jours[jour]; }
    QLabel *LblPhraseJS() const { return m_phraseJS; }
    QLabel *LblPhraseMA() const { return m_phraseMA; }
    QRadioButton *RbLe() const { return m_rbLe; }
    QRadioButton *RbPremier() const { return m_rbPremier; }
    QWidget *PanneauJS() const { return m_panneauJS; }
    QWidget *PanneauMA() const { return m_panneauMA; }
    QPushButton *BtnClient() const { return m_btnClient; }
    QPushButton *BtnPrestation() const { return m_btnPrestation; }
    QLabel *LblClient() const { return m_lblClient; }
    QLabel *LblAdresse1() const { return m_adresse1; }
    QLabel *LblAdresse2() const { return m_adresse2; }
    QLabel *LblPrestation() const { return m_lblPrestation; }
    QLineEdit *EdTarif() const { return m_tarif; }
    QComboBox *CbxIntervenant() const { return m_intervenant; }

    // A service chosen in the picker.
    void prestationChoisie(const LignePrestation &ligne);
    // "SAUVEGARDER": the checks, then the window closes with OK.
    void sauvegarder();

    // The fields, or the client and service picked, differ from what was loaded.
    bool modifie() const override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape, ANNULER, FERMER and the close box ask before typed changes go.
    bool abandonnerModifications() override;

private:
    QLabel *construireEntete(QWidget *c, const Clock &clock);
    void construirePanneauJourSemaine(QWidget *c);
    void construirePanneauMoisAn(QWidget *c);
    void construireFinsRepetition();
    QGroupBox *construirePrestation(QWidget *c);
    void construireDisposition(QWidget *c, QLabel *marque, QGroupBox *prestation);
    void afficher();
    void lireControles();
    void choisirClient();
    void choisirPrestation();
    bool controlerIntervenant();
    void focusSur(EditeurRendezVous::Champ champ);

    TMdPlanning &m_md;
    UserInterfacePort &m_ui;
    // Held by value: the editor lives and dies with the form.
    EditeurRendezVous m_ed;
    std::vector<Intervenant> m_intervenants;
    QLineEdit *m_sujet;
    QLineEdit *m_date;
    ChampDate *m_champDate;
    QTimeEdit *m_heureDebut;
    QTimeEdit *m_heureFin;
    QComboBox *m_freq;
    QWidget *m_panneauJS;
    QComboBox *m_intervalleJS;
    QComboBox *m_uniteJS;
    // One button per weekday, exactly the seven that BtnJour reaches.
    QToolButton *m_jours[7];
    QLabel *m_phraseJS;
    QPushButton *m_finJS;
    QDateEdit *m_dateFinJS;
    QWidget *m_panneauMA;
    QComboBox *m_intervalleMA;
    QComboBox *m_uniteMA;
    QRadioButton *m_rbLe;
    QRadioButton *m_rbPremier;
    QLabel *m_phraseMA;
    QPushButton *m_finMA;
    QDateEdit *m_dateFinMA;
    QPushButton *m_btnClient;
    QLabel *m_lblClient;
    QLabel *m_adresse1;
    QLabel *m_adresse2;
    QLabel *m_mobile;
    QLabel *m_courriel;
    QPushButton *m_btnPrestation;
    QLabel *m_lblPrestation;
    QLineEdit *m_tarif;
    QComboBox *m_intervenant;
    QLabel *m_nomIntervenant;
    bool m_affichage = false;
    QString m_clientCharge;
    QString m_prestationChargee;
    bool m_instantanePris = false;
};

// CreerRendezvousSimple: the row as saved, or nullopt when the user cancelled.
std::optional<RendezVous> CreerRendezvousSimple(TMdPlanning &md, UserInterfacePort &ui, const Clock &clock,
                                                const RendezVous &row, const QDate &jour, const QTime &debut,
                                                const QTime &fin, QWidget *parent = nullptr);

class TFrmAidePrestation : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    // The database is kept by reference and must outlive the picker.
    explicit TFrmAidePrestation(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechCode() const { return m_code; }
    QLineEdit *EdRechLibelle() const { return m_libelle; }
    // The filter's buttons are taken by position (0 actives, 1 inactives, 2 all), so these three
    // accessors depend on PanneauFiltre keeping that order.
    QRadioButton *RbActifs() const { return m_filtre->bouton(0); }
    QRadioButton *RbInactifs() const { return m_filtre->bouton(1); }
    QRadioButton *RbTous() const { return m_filtre->bouton(2); }
    void rechercher();
    // The row under the grid's cursor.
    std::optional<LignePrestation> ligneCourante() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void largeurs(bool menuOuvert);

    db::Database &m_db;
    QStandardItemModel *m_model;
    std::vector<LignePrestation> m_lignes;
    QLineEdit *m_code;
    QLineEdit *m_libelle;
    PanneauFiltre *m_filtre;
};

// SelectPrestation: the service and tariff chosen, nullopt when the picker was closed.
std::optional<LignePrestation> SelectPrestation(db::Database &database, QWidget *parent = nullptr);

} // namespace velora
