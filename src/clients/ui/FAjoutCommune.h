#pragma once
// Creation of a birth commune missing from SAP_COMMUNE, which may then be given to the client being
// registered.

#include "base/ui/FAjoutDataRef.h"
#include "clients/MAjoutCommune.h"

class QLineEdit;

namespace velora {

class TFrmAjoutCommune : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // `inscription`: the registration record of the open registration window, or null.
    TFrmAjoutCommune(db::Database &database, UserInterfacePort &ui, TMdInscrireClient *inscription,
                     QWidget *parent = nullptr);

    QLineEdit *EdCodeInsee() const { return m_insee; }
    QLineEdit *EdCodePostal() const { return m_cp; }
    QLineEdit *EdSAPCommune() const { return m_commune; }
    TMdAjoutCommune &md() { return m_md; }

private:
    void ActSauvegarderExecute();
    void ActAnnulerExecute();

    UserInterfacePort &m_ui;
    TMdAjoutCommune m_md;
    TMdInscrireClient *m_inscription;
    QLineEdit *m_insee;
    QLineEdit *m_cp;
    QLineEdit *m_commune;
};

} // namespace velora
