/*
 * Dialog that picks the date of a credit note. A ChampDate built on the line edit and its error
 * marker supplies both the date control and the date it reads. The drop-down button opens a popup
 * calendar that writes back into that ChampDate. Validating first rejects an empty field with its
 * own message. It then lets the ChampDate control decide, and only after that stores the date in
 * m_date and accepts. SelectDateFact proposes the caller's date, runs the dialog modally and
 * copies the date back only on acceptance.
 */
#include "invoices/ui/FSelectionDateFact.h"

#include "base/Clock.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "base/ui/UChampDate.h"
#include "invoices/MNumFact.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

TFrmSelectionDateFact::TFrmSelectionDateFact(UserInterfacePort &ui, const Clock &clock, const QString &type,
                                             QWidget *parent)
    : TFrmHSelection_Date(parent), m_ui(ui), m_clock(clock), m_edDate(new QLineEdit(content())),
      m_calendrier(new QToolButton(content())), m_erreur(creerMarqueErreur(content())),
      m_champ(new ChampDate(m_edDate, m_erreur, ui, clock, this))
{
    m_edDate->setObjectName(u"EdDate"_s);
    m_edDate->setFixedWidth(120);
    m_calendrier->setObjectName(u"BtnCalendrier"_s);
    m_calendrier->setText(u"\u25BE"_s);
    // NoFocus keeps the keyboard in the date field when the button is clicked with the mouse.
    m_calendrier->setFocusPolicy(Qt::NoFocus);
    m_erreur->setObjectName(u"LblErreurDate"_s);

    auto *label = new QLabel(u"Date de l'avoir *"_s, content());
    label->setBuddy(m_edDate);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edDate);
    row->addWidget(m_calendrier);
    row->addWidget(m_erreur);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(row);
    layout->addStretch(1);

    const QString titre = TitreSelectionDateFact(type);
    setWindowTitle(titre);
    lblTitle()->setText(titre);
    connect(m_calendrier, &QToolButton::clicked, this, &TFrmSelectionDateFact::ouvrirCalendrier);
}

void TFrmSelectionDateFact::setDateProposee(const QDate &date)
{
    m_champ->setDate(date);
}

void TFrmSelectionDateFact::showEvent(QShowEvent *event)
{
    TFrmHSelection_Date::showEvent(event);
    m_edDate->setFocus();
}

void TFrmSelectionDateFact::ActValiderExecute()
{
    // An empty or blank field gets the specific "date required" message here, before the ChampDate
    // control runs.
    if (m_edDate->text().trimmed().isEmpty()) {
        MessageDlgErreur(m_ui, TexteDateAvoirObligatoire.toString());
        m_edDate->setFocus();
        return;
    }
    // When the ChampDate control fails, the dialog stays open and this method adds no message of
    // its own.
    if (!m_champ->controler())
        return;
    m_date = m_champ->date();
    accept();
}

bool TFrmSelectionDateFact::previewKey(QWidget *receiver, QKeyEvent *event)
{
    // Only Return and Enter in the date field are intercepted; every other key and receiver goes
    // to the base handling.
    if (receiver == m_edDate) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            ActValider()->trigger();
            // Returning true consumes the key, so the base class does not act on it a second time.
            return true;
        }
    }
    return TFrmHSelection_Date::previewKey(receiver, event);
}

void TFrmSelectionDateFact::ouvrirCalendrier()
{
    // A new calendar is built on each opening; WA_DeleteOnClose frees it as soon as it closes,
    // whether by a click or by the popup losing focus.
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    const QDate current = m_champ->date();
    // An empty or unreadable field starts the calendar on the clock's today rather than on an
    // invalid date.
    calendar->setSelectedDate(current.isValid() ? current : m_clock.today());
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate d) {
        m_champ->setDate(d);
        calendar->close();
        m_edDate->setFocus();
    });
    // The popup is a top-level window, so it is placed in global coordinates, just under the date
    // field.
    calendar->move(m_edDate->mapToGlobal(QPoint(0, m_edDate->height())));
    calendar->show();
}

bool SelectDateFact(QDate &date, const QString &type, UserInterfacePort &ui, const Clock &clock,
                    QWidget *parent)
{
    TFrmSelectionDateFact fenetre(ui, clock, type, parent);
    fenetre.setDateProposee(date);
    if (fenetre.exec() != QDialog::Accepted)
        return false;
    // The caller's date is left untouched when the dialog is cancelled.
    date = fenetre.date();
    return true;
}

} // namespace velora
