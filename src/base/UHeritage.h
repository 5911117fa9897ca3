#pragma once
// What the shared list and editor windows decide, without a widget: the record cursor behind the
// four navigation buttons, and the cancel / back-to-list questions.

#include <QStringView>

#include <functional>
#include <initializer_list>

namespace velora {

class UserInterfacePort;

// A position in a list of rows with the two end flags of a dataset: `bof` after opening or moving
// to (or before) the first row, `eof` after moving to the last row or past it.
class RecordCursor
{
public:
    explicit RecordCursor(int rowCount = 0) { reset(rowCount); }

    // The list was (re)opened: on its first row, at its beginning.
    void reset(int rowCount);
    int rowCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int current() const { return m_current; } // -1 when empty
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }

    void first();
    void prior();
    void next();
    void last();
    // A move chosen on the grid: the flags drop unless the row does not change.
    void moveTo(int row);

private:
    int m_count = 0;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
};

void ActionBtnFirst(RecordCursor &cursor);
void ActionBtnPrior(RecordCursor &cursor);
void ActionBtnNext(RecordCursor &cursor);
void ActionBtnLast(RecordCursor &cursor);

struct EtatBoutonsNavigation
{
    bool first = false;
    bool prior = false;
    bool next = false;
    bool last = false;
    bool operator==(const EtatBoutonsNavigation &) const = default;
};
EtatBoutonsNavigation ActionMajBoutons(const RecordCursor &cursor);

// A dataset being edited, as the cancel routines see it.
class DatasetEdite
{
public:
    virtual ~DatasetEdite();
    virtual bool isOpen() const = 0;
    // A row is being edited or inserted.
    virtual bool isEditing() const = 0;
    // Drops the row being edited or inserted.
    virtual void cancel() = 0;
    // Drops every change not yet written to the database.
    virtual void cancelUpdates() = 0;
};

inline constexpr QStringView TexteConfirmerAnnulation =
    u"Etes-vous certain de vouloir annuler cette saisie ?";
inline constexpr QStringView TexteEnregistrerSaisie = u"Voulez-vous enregistrer votre saisie ?";

void Annuler(std::initializer_list<DatasetEdite *> datasets);
// Cancels the edit when the user confirms; true when it was cancelled.
bool ActionAnnuler(UserInterfacePort &ui, DatasetEdite &dataset);

enum class RetourListe {
    SansQuestion, // nothing changed: straight back to the list
    Enregistre,   // the user chose to save: `save` ran
    Annule,       // the user chose not to: the edit was cancelled
};
// Leaving a detail page for the list. The caller then shows the list page in every case (after
// hiding the error marks when the edit was cancelled). An exception of `save` goes to the caller.
RetourListe ActionRetourListe(UserInterfacePort &ui, DatasetEdite &dataset, bool HNouveau,
                              bool HWModification, const std::function<void()> &save);

} // namespace velora
