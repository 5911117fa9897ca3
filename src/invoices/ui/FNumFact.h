#pragma once
// The number entry of a credit note typed by the user ("AV" or "AA").

#include "base/ui/FHSaisieCode.h"

class QLineEdit;

namespace velora {

namespace db {
class Database;
}

class TFrmNumFact : public TFrmHSaisieCode
{
    Q_OBJECT
public:
    TFrmNumFact(UserInterfacePort &ui, db::Database &db, const QString &type, QWidget *parent = nullptr);

    QLineEdit *EdNumero() const { return m_numero; }
    QString numero() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ActSauvegarderExecute();

    UserInterfacePort &m_ui;
    db::Database &m_db;
    QString m_type;
    QLineEdit *m_numero;
};

// The number typed when the user saved, else an empty text.
QString SaisieNumFact(UserInterfacePort &ui, db::Database &db, const QString &type,
                      QWidget *parent = nullptr);

} // namespace velora
