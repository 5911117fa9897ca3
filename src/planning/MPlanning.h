#pragma once
// The planning's data: the PLANNING rows (each change stored at once, one transaction each), the
// lists the appointment editor picks from, the client's address lines, and the editor's own state
// with its checks. The windows only show this and forward the user's gestures.

#include "db/Database.h"
#include "planning/URecurrence.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace velora {

class TMdBaseFactDev;
class UserInterfacePort;

// One PLANNING row.
struct RendezVous
{
    QString KEY_FIELD;
    QDateTime STARTTIME;
    QDateTime ENDTIME;
    QString ART_CODE;
    std::optional<double> ART_TARIF;
    QString INT_CODE;
    QString CLI_CODE;
    QString SUBJECT;
    QString NOTES;
    QString RECURRENCY;

    bool recurrent() const { return !partieRegle(RECURRENCY).trimmed().isEmpty(); }
};

// An occurrence shown by the planner: the appointment (by index in TMdPlanning::rendezVous()) and
// its times.
struct ItemPlanning
{
    int index = -1;
    QDateTime debut;
    QDateTime fin;
};

// The occurrences of the appointments that meet [de, a), in start order.
std::vector<ItemPlanning> itemsPlanning(const std::vector<RendezVous> &rows, const QDateTime &de,
                                        const QDateTime &a);
// The same, adding to *coupees the rows whose series was cut at MaxOccurrencesParPeriode.
std::vector<ItemPlanning> itemsPlanningCoupes(const std::vector<RendezVous> &rows, const QDateTime &de,
                                              const QDateTime &a, std::vector<int> *coupees);
// Where each item stands in the column of its start day, overlapping ones side by side. An item
// shorter than a quarter of an hour is laid out as a quarter of an hour; one running past midnight is
// cut at the end of its first day.
std::vector<Placement> disposerJours(const std::vector<ItemPlanning> &items);
// Minutes from the start of the item's first day to its start and to its end (at most 24 h).
std::pair<int, int> minutesDansLeJour(const ItemPlanning &item);

// The client's address as the editor shows it.
struct AdresseSAP
{
    QString numero, lettre, codeTypeVoie, libelleTypeVoie, libelleVoie, complement, codePostal, commune;
};
struct AdresseSiege
{
    QString adr1, adr2, lieuDit, bp, cp, ville;
};
struct LignesAdresse
{
    QString ligne1;
    QString ligne2;
    bool operator==(const LignesAdresse &) const = default;
};
// From the URSSAF registration when there is one, else from the head office, else empty.
LignesAdresse lignesAdresse(const std::optional<AdresseSAP> &sap, const std::optional<AdresseSiege> &siege);

// The title of an appointment without one, and the text shown inside its item.
QString sujetParDefaut(const QString &artLibCourt);
QString notesClient(const QString &prenoms, const QString &nomUsage, const QString &portable,
                    const QString &mail);

// A row of the service picker: each tariff of each service.
struct LignePrestation
{
    QString ART_CODE;
    QString ART_LIBCOURT;
    QString ART_TAR_LIB;
    std::optional<double> ART_PRIX_BRUT;
    std::optional<int> ART_TAR_ID;
    QString INT_CODE; // the service's default worker
};
struct FiltrePrestation
{
    enum Etat { Tous, Actifs, Inactifs };
    Etat etat = Tous;
    QString code;    // contained in ART_CODE, letter case ignored
    QString libelle; // contained in ART_LIBCOURT, letter case ignored
};
std::vector<LignePrestation> RecherchePrestations(db::Database &database, const FiltrePrestation &filtre);

struct Intervenant
{
    QString INT_CODE;
    QString PRENOM_NOM;
};

class TMdPlanning
{
public:
    TMdPlanning(TMdBaseFactDev &data, UserInterfacePort &ui);

    TMdBaseFactDev &data() const { return m_data; }
    UserInterfacePort &ui() const { return m_ui; }

    // Reads every PLANNING row again.
    void open();
    const std::vector<RendezVous> &rendezVous() const { return m_rows; }
    int indexOf(const QString &key) const;
    const RendezVous *trouver(const QString &key) const;

    // The occurrences that meet [de, a), in start order. A series cut at MaxOccurrencesParPeriode
    // is told to the user, once for each series.
    std::vector<ItemPlanning> items(const QDateTime &de, const QDateTime &a) const;

    // Writes the row (inserted when its key is new, updated otherwise) in one transaction and keeps
    // it. SUBJECT, when empty, takes the service's short label; NOTES is made from the client's
    // registration. A database error is rolled back and thrown; nothing is kept then.
    void enregistrer(RendezVous row);
    // Deletes the appointment (the whole series).
    void supprimer(const QString &key);
    // The occurrence of the series shown starting at `debut`; nullopt when there is none.
    std::optional<Occurrence> occurrenceAffichee(const QString &key, const QDateTime &debut) const;
    // Appends the exclusion of the occurrence shown from `debut` to `fin` to the series and stores it.
    void exclureOccurrence(const QString &key, const QDateTime &debut, const QDateTime &fin);
    // Dragged to another time: a single appointment moves to `nouveauDebut` with its length; a series
    // keeps its days and takes the new time of day, its exclusions with it.
    void deplacer(const QString &key, const QDateTime &ancienDebut, const QDateTime &nouveauDebut);

    // The company's name (ENT_RAISOC), empty when there is none.
    QString nomEntreprise() const;

    // The editor's lists.
    std::vector<Intervenant> QrIntervenant();
    QString libelleArticle(const QString &artCode); // ART_LIBCOURT, empty when unknown
    QString raisonSociale(const QString &cliCode);  // CLI_RAISOC
    LignesAdresse adresseClient(const QString &cliCode);
    std::optional<db::Row> QrCliSAP(const QString &cliCode);

    // A change of one occurrence of a series ("MODIFIER RENDEZ-VOUS" or a drag): asks "Modifier la série
    // ou seulement ce rendez-vous ?" ("Toute la série" / "Le rendez-vous"). A single appointment is
    // changed whole, without a question.
    enum class Portee { Serie, Occurrence };
    Portee porteeModification(const QString &key);
    // The appointment the occurrence shown from `debut` to `fin` becomes when changed alone: the
    // series' row on that day and times, with a key of its own to come and no repetition.
    RendezVous rendezVousDeLOccurrence(const QString &key, const QDateTime &debut,
                                       const QDateTime &fin) const;
    // "Le rendez-vous": that occurrence leaves the series (its exclusion appended as a deletion writes
    // it) and `seul` is stored as an appointment of its own, both in one transaction.
    void detacherOccurrence(const QString &key, const QDateTime &debut, const QDateTime &fin,
                            RendezVous seul);
    // A drag of the occurrence shown from `debut` to `fin` to `nouveauDebut`: the question above for a
    // series, then the series' time of day (deplacer) or that occurrence alone, moved with its length.
    void DeplacerRendezVous(const QString &key, const QDateTime &debut, const QDateTime &fin,
                            const QDateTime &nouveauDebut);

    // The questions, messages and steps of "SUPPRIMER RENDEZ-VOUS" on the selected occurrence.
    // Returns true when something was deleted or excluded.
    bool SupprimerRendezVous(const QString &key, const QDateTime &debutOccurrence,
                             const QDateTime &finOccurrence);

private:
    void appliquer(const RendezVous &row, bool nouveau);
    // A new key when it has none, the default title, the client's notes.
    void completer(RendezVous &row);
    // RECURRENCY with the exclusion of the occurrence shown from `debut` to `fin`.
    QString avecExclusion(const RendezVous &serie, const QDateTime &debut, const QDateTime &fin) const;

    TMdBaseFactDev &m_data;
    UserInterfacePort &m_ui;
    std::vector<RendezVous> m_rows;
    mutable QSet<QString> m_coupesSignales; // KEY_FIELD of the series already told as cut
};

// The editor's state (the controls of "Création / Modification d'un rendez-vous") and its rules.
class EditeurRendezVous
{
public:
    // Text of the checks this editor adds to the five of the save.
    static const QString MsgFinAvantDebut;
    static const QString MsgIntervalle;

    enum class Champ { Aucun, Jours, Client, Prestation, Tarif, Intervenant, Intervalle, HeureFin };
    struct Verification
    {
        int controle = 0; // 0 when the save may go on
        QString message;
        Champ focus = Champ::Aucun;
        bool ok() const { return controle == 0; }
    };

    // Loads the row being edited and the day and times the planning passes.
    void charger(const RendezVous &row, const QDate &jour, const QTime &debut, const QTime &fin);

    // Frequency list, day toggles, units, options, start date.
    void choisirFrequence(int freq);
    int frequence() const { return m_freq; }
    void basculerJour(int jour); // 0 Monday … 6 Sunday
    const std::array<bool, 7> &jours() const { return m_jours; }
    void choisirUniteJourSemaine(bool semaine); // "Jour" / "Semaine"
    void choisirUniteMoisAn(bool annee);        // "Mois" / "Année"
    void choisirPremier(bool premier);          // RbPremier / RbLe
    bool premier() const { return m_premier; }
    void setJour(const QDate &jour);
    QDate jour() const { return m_jour; }

    // Typed intervals of the two panels (editable lists of 1 to 99).
    QString intervalleJS;
    QString intervalleMA;
    // End switches and dates of the two panels.
    bool finJS = false;
    QDate dateFinJS;
    bool finMA = false;
    QDate dateFinMA;

    QTime heureDebut;
    QTime heureFin;
    QString sujet;
    QString cliCode;
    QString artCode;
    QString intCode;
    QString tarif; // as typed, French decimal comma or point

    bool panneauJSOuvert() const { return m_freq == TousLesJours || m_freq == ToutesLesSemaines; }
    bool panneauMAOuvert() const { return m_freq == TousLesMois || m_freq == TousLesAns; }
    QString phrase() const;
    QString legendeLe() const;
    QString legendePremier() const;

    // The save's checks in their order; the first failure is returned.
    Verification verifier() const;
    // The rule text of the controls followed by the exclusions of the stored series (moved to the new
    // times of day when they changed). Call after a successful verifier().
    QString recurrency() const;
    // The row as saved: STARTTIME and ENDTIME on the editor's day.
    RendezVous resultat() const;

private:
    void suivreSelection();
    std::optional<int> intervalle(const QString &texte) const;

    RendezVous m_row;
    QTime m_heureDebutChargee;
    int m_freq = NePasRepeter;
    std::array<bool, 7> m_jours{};
    bool m_premier = false;
    QDate m_jour;
};

// The typed price as a number; nullopt when it is not one.
std::optional<double> lireTarif(const QString &texte);

} // namespace velora
