/*
 * Keeps a line edit holding a dd/mm/yyyy date in step with the date-entry rules. An event filter
 * on the edit sends each printable key to DateKey, which lets it through, rewrites the text or
 * drops it. On leaving the field (but not for a popup, a window change or a hidden edit) controler
 * checks the text with ControleDate, rewrites it, and hides or shows the error mark and balloon.
 * signaler compares with m_connue, so dateSaisie fires only on a real change. setDate seeds
 * m_connue, so checking the date it showed emits nothing.
 */
#include "base/ui/UChampDate.h"

#include "base/Clock.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace velora {

ChampDate::ChampDate(QLineEdit *edit, QLabel *marque, UserInterfacePort &ui, const Clock &clock,
                     QObject *parent)
    : QObject(parent), m_edit(edit), m_marque(marque), m_ui(ui), m_clock(clock)
{
    // Ten characters is exactly the length of dd/mm/yyyy.
    m_edit->setMaxLength(10);
    m_edit->setPlaceholderText(u"jj/mm/aaaa"_s);
    // The mark is optional; every use tests it, and being a QPointer it also reads as null once
    // the label is destroyed.
    if (m_marque)
        m_marque->setText(TexteDateSaisieIncorrecte.toString());
    // Routes the edit's key presses, clicks and focus losses to eventFilter before the edit
    // handles them.
    m_edit->installEventFilter(this);
}

bool ChampDate::controler()
{
    const QString text = m_edit->text();
    // Whitespace-only text counts as empty: it passes and reports a null QDate, so clearing a
    // field that held a date emits dateSaisie once.
    if (text.trimmed().isEmpty()) {
        if (m_marque)
            m_marque->hide();
        signaler(QDate());
        return true;
    }
    const auto controlee = ControleDate(text, 0, m_clock.today());
    if (!controlee) {
        if (m_marque)
            m_marque->show();
        // The balloon is addressed by the edit's object name, so the edit needs one.
        m_ui.balloon(m_edit->objectName(), TexteDateSaisieIncorrecte.toString());
        m_edit->setFocus();
        return false;
    }
    // The text is replaced by ControleDate's rewritten form before the date is reported.
    m_edit->setText(controlee->text);
    if (m_marque)
        m_marque->hide();
    signaler(controlee->date);
    return true;
}

void ChampDate::signaler(const QDate &date)
{
    // Repeats are dropped: after setDate(D), a check of the same text yields D again and emits
    // nothing.
    if (date == m_connue)
        return;
    m_connue = date;
    emit dateSaisie(date);
}

QDate ChampDate::date() const
{
    const auto controlee = ControleDate(m_edit->text(), 0, m_clock.today());
    return controlee ? controlee->date : QDate();
}

void ChampDate::setDate(const QDate &date)
{
    // Any invalid date is stored as the default QDate(), the same value an empty field reports, so
    // the comparison in signaler matches.
    m_connue = date.isValid() ? date : QDate();
    m_edit->setText(date.isValid() ? date.toString(ShortDateFormat.toString()) : QString());
    if (m_marque)
        m_marque->hide();
}

bool ChampDate::filtrerTouche(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    // Control and Alt combinations pass untouched, leaving shortcuts and copy and paste to the
    // edit.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString typed = key->text();
    // Only a single character between 32 and 255 goes to DateKey; longer text and control
    // characters pass to the edit.
    if (typed.size() != 1 || typed.at(0).unicode() < 32 || typed.at(0).unicode() > 255)
        return false; // editing and moving keys
    // With no selection, start and length are both 0.
    const int selStart = m_edit->hasSelectedText() ? m_edit->selectionStart() : 0;
    const int selLength = m_edit->hasSelectedText() ? int(m_edit->selectedText().size()) : 0;
    const DateKeyResult r =
        DateKey(m_edit->text(), typed.at(0), m_edit->cursorPosition(), selStart, selLength);
    // Accept returns false so the edit inserts the character itself; Replace writes the text with
    // the cursor at its end; any other action swallows the key unchanged.
    if (r.action == DateKeyResult::Accept)
        return false;
    if (r.action == DateKeyResult::Replace) {
        m_edit->setText(r.text);
        m_edit->setCursorPosition(int(r.text.size()));
    }
    return true;
}

bool ChampDate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return filtrerTouche(event);
    case QEvent::MouseButtonPress:
        if (m_marque)
            m_marque->hide();
        break;
    case QEvent::FocusOut: {
        // Leaving for a calendar, a dialog or another window is not leaving the field.
        // A window being closed or torn down is not checked either.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && m_edit->isVisible())
            controler();
        break;
    }
    default:
        break;
    }
    // Only handled key presses are consumed; clicks and focus losses always reach the edit.
    return false;
}

} // namespace velora
