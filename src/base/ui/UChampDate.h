#pragma once
// The behaviour every date field shares: only what the date-entry rules accept can be typed, the
// text is checked and completed (dd/mm/yyyy) when the focus leaves, and a wrong date shows the
// field's error mark and the "Date saisie incorrecte" balloon and keeps the focus.
//
//   m_naissance = new ChampDate(edit, marque, ui, clock, this);
//   connect(m_naissance, &ChampDate::dateSaisie, this, [this](QDate d) { m_md.setValeur(..., d); });

#include <QDate>
#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;

namespace velora {

class Clock;
class UserInterfacePort;

class ChampDate : public QObject
{
    Q_OBJECT
public:
    // `marque` is the field's error mark (creerMarqueErreur), hidden until a wrong date is left.
    ChampDate(QLineEdit *edit, QLabel *marque, UserInterfacePort &ui, const Clock &clock, QObject *parent);

    // The check made on leaving the field: an empty text or a date (rewritten in full) passes, and
    // emits dateSaisie when it differs from the date shown before; a wrong one shows the mark and the
    // balloon, gives the focus back, fails.
    bool controler();
    // The date of the text as it is, or no date when it is empty or wrong.
    QDate date() const;
    void setDate(const QDate &date);

    QLineEdit *edit() const { return m_edit; }

signals:
    // After a check that passed on a date the user changed: the date, or no date for an empty field.
    // The date setDate showed, checked again (as a save does), is no change: a window may reset what
    // depends on the date when it changes.
    void dateSaisie(QDate date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filtrerTouche(QEvent *event);
    void signaler(const QDate &date);

    QLineEdit *m_edit;
    // The mark may be destroyed before the field while their window is torn down.
    QPointer<QLabel> m_marque;
    UserInterfacePort &m_ui;
    const Clock &m_clock;
    // The date shown by setDate or last reported.
    QDate m_connue;
};

} // namespace velora
