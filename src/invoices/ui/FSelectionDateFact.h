#pragma once
// The date of a credit note ("AV") or deposit credit note ("AA") chosen by the user.

#include "base/ui/FHSelection_Date.h"

#include <QDate>

class QLabel;
class QLineEdit;
class QToolButton;

namespace velora {

class ChampDate;
class Clock;

class TFrmSelectionDateFact : public TFrmHSelection_Date
{
    Q_OBJECT
public:
    TFrmSelectionDateFact(UserInterfacePort &ui, const Clock &clock, const QString &type,
                          QWidget *parent = nullptr);

    QLineEdit *EdDate() const { return m_edDate; }
    QLabel *marqueErreur() const { return m_erreur; }
    // The date validated, invalid until then.
    QDate date() const { return m_date; }
    void setDateProposee(const QDate &date);

protected:
    void ActValiderExecute() override;
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ouvrirCalendrier();

    UserInterfacePort &m_ui;
    const Clock &m_clock;
    QLineEdit *m_edDate;
    QToolButton *m_calendrier;
    QLabel *m_erreur;
    ChampDate *m_champ;
    QDate m_date;
};

// True and the date chosen when the user validated; false when the window was closed otherwise.
// A valid `date` on entry is proposed in the field.
bool SelectDateFact(QDate &date, const QString &type, UserInterfacePort &ui, const Clock &clock,
                    QWidget *parent = nullptr);

} // namespace velora
