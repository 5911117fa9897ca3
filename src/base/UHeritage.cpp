/*
 * Keeps the row position and end flags a dataset would report, turns those flags into the four
 * navigation buttons' enabled state, and decides the cancel and back-to-list questions over an
 * abstract edited dataset. The button actions only forward to the cursor. ActionAnnuler and
 * ActionRetourListe ask through the UserInterfacePort and share Annuler for the rollback.
 */
#include "base/UHeritage.h"

#include "base/UserInterfacePort.h"

#include <QString>

namespace velora {

void RecordCursor::reset(int rowCount)
{
    m_count = rowCount < 0 ? 0 : rowCount;
    m_current = m_count > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_count == 0;
}

void RecordCursor::first()
{
    if (m_count > 0)
        m_current = 0;
    m_bof = true;
    m_eof = m_count == 0;
}

void RecordCursor::prior()
{
    if (m_count == 0)
        return;
    // Any backward attempt clears eof. At row 0 the row stays where it is and only bof is set, as
    // after a Prior that cannot move.
    m_eof = false;
    if (m_current > 0) {
        --m_current;
        m_bof = false;
    } else {
        m_bof = true; // tried to move before the first row
    }
}

void RecordCursor::next()
{
    if (m_count == 0)
        return;
    m_bof = false;
    if (m_current < m_count - 1) {
        ++m_current;
        m_eof = false;
    } else {
        m_eof = true; // tried to move past the last row
    }
}

void RecordCursor::last()
{
    if (m_count > 0)
        m_current = m_count - 1;
    // Mirrors first: eof is set even when already on the last row, and bof only for an empty list.
    m_eof = true;
    m_bof = m_count == 0;
}

void RecordCursor::moveTo(int row)
{
    // Clicking the row that is already current keeps both flags, so after reset a click on row 0
    // leaves bof set.
    if (m_count == 0 || row < 0 || row >= m_count || row == m_current)
        return;
    m_current = row;
    m_bof = false;
    m_eof = false;
}

void ActionBtnFirst(RecordCursor &cursor)
{
    cursor.first();
}
void ActionBtnPrior(RecordCursor &cursor)
{
    cursor.prior();
}
void ActionBtnNext(RecordCursor &cursor)
{
    cursor.next();
}
void ActionBtnLast(RecordCursor &cursor)
{
    cursor.last();
}

EtatBoutonsNavigation ActionMajBoutons(const RecordCursor &cursor)
{
    if (cursor.isEmpty())
        return {};
    // bof is tested before eof, so it takes precedence. A cursor on a middle row enables all four
    // buttons.
    if (cursor.bof())
        return {false, false, true, true};
    if (cursor.eof())
        return {true, true, false, false};
    return {true, true, true, true};
}

DatasetEdite::~DatasetEdite() = default;

void Annuler(std::initializer_list<DatasetEdite *> datasets)
{
    for (DatasetEdite *d : datasets) {
        if (d == nullptr || !d->isOpen())
            continue;
        // The row being edited is cancelled before the pending updates are dropped. Null and
        // closed datasets are skipped.
        if (d->isEditing())
            d->cancel();
        d->cancelUpdates();
    }
}

bool ActionAnnuler(UserInterfacePort &ui, DatasetEdite &dataset)
{
    if (!dataset.isEditing())
        return false;
    if (!MessageDlgInfoAsk(ui, TexteConfirmerAnnulation.toString()))
        return false;
    Annuler({&dataset});
    return true;
}

RetourListe ActionRetourListe(UserInterfacePort &ui, DatasetEdite &dataset, bool HNouveau,
                              bool HWModification, const std::function<void()> &save)
{
    if (!(HWModification || HNouveau) || !dataset.isEditing())
        return RetourListe::SansQuestion;
    if (MessageDlgInfoAsk(ui, TexteEnregistrerSaisie.toString())) {
        if (save)
            save();
        return RetourListe::Enregistre;
    }
    Annuler({&dataset});
    return RetourListe::Annule;
}

} // namespace velora
