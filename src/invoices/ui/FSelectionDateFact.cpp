#include "invoices/ui/FSelectionDateFact.h"

#include "app/Clock.h"
#include "app/UStdDate.h"
#include "app/UserInterfacePort.h"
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
      m_calendrier(new QToolButton(content())), m_erreur(creerMarqueErreur(content()))
{
    m_edDate->setObjectName(u"EdDate"_s);
    m_edDate->setMaxLength(10);
    m_edDate->setPlaceholderText(u"jj/mm/aaaa"_s);
    m_edDate->setFixedWidth(120);
    m_edDate->installEventFilter(this);
    m_calendrier->setObjectName(u"BtnCalendrier"_s);
    m_calendrier->setText(u"\u25BE"_s);
    m_calendrier->setFocusPolicy(Qt::NoFocus);
    m_erreur->setObjectName(u"LblErreurDate"_s);
    m_erreur->setText(TexteDateSaisieIncorrecte.toString());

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
    m_edDate->setText(date.isValid() ? date.toString(ShortDateFormat.toString()) : QString());
}

void TFrmSelectionDateFact::showEvent(QShowEvent *event)
{
    TFrmHSelection_Date::showEvent(event);
    m_edDate->setFocus();
}

bool TFrmSelectionDateFact::controlerDate()
{
    const QString text = m_edDate->text();
    if (text.trimmed().isEmpty())
        return true;
    const auto controlee = ControleDate(text, 0, m_clock.today());
    if (!controlee) {
        m_erreur->show();
        m_edDate->setFocus();
        return false;
    }
    m_edDate->setText(controlee->text);
    m_erreur->hide();
    return true;
}

void TFrmSelectionDateFact::ActValiderExecute()
{
    if (m_edDate->text().trimmed().isEmpty()) {
        MessageDlgErreur(m_ui, TexteDateAvoirObligatoire.toString());
        m_edDate->setFocus();
        return;
    }
    if (!controlerDate())
        return;
    m_date = ControleDate(m_edDate->text(), 0, m_clock.today())->date;
    accept();
}

bool TFrmSelectionDateFact::previewKey(QWidget *receiver, QKeyEvent *event)
{
    if (receiver == m_edDate) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            ActValider()->trigger();
            return true;
        }
        const QString typed = event->text();
        const bool printable = typed.size() == 1 && typed.at(0).unicode() >= 32 &&
                               typed.at(0).unicode() <= 255 &&
                               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (printable) {
            const int selStart = m_edDate->hasSelectedText() ? m_edDate->selectionStart() : 0;
            const int selLength = m_edDate->hasSelectedText() ? int(m_edDate->selectedText().size()) : 0;
            const DateKeyResult r =
                DateKey(m_edDate->text(), typed.at(0), m_edDate->cursorPosition(), selStart, selLength);
            if (r.action == DateKeyResult::Accept)
                return false;
            if (r.action == DateKeyResult::Replace) {
                m_edDate->setText(r.text);
                m_edDate->setCursorPosition(int(r.text.size()));
            }
            return true;
        }
    }
    return TFrmHSelection_Date::previewKey(receiver, event);
}

bool TFrmSelectionDateFact::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edDate) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_erreur->hide();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving for the calendar or for another window is not leaving the field.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                controlerDate();
        }
    }
    return TFrmHSelection_Date::eventFilter(watched, event);
}

void TFrmSelectionDateFact::ouvrirCalendrier()
{
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    const auto current = ControleDate(m_edDate->text(), 0, m_clock.today());
    calendar->setSelectedDate(current ? current->date : m_clock.today());
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate d) {
        m_edDate->setText(d.toString(ShortDateFormat.toString()));
        m_erreur->hide();
        calendar->close();
        m_edDate->setFocus();
    });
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
    date = fenetre.date();
    return true;
}

} // namespace velora
