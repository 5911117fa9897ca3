#pragma once
// "Tableau de bord de mon activité": four tiles of figures for the month and the year, and the
// turnover of the last 13 months beside the same months one year earlier.

#include "base/ui/FAjoutDataRef.h"
#include "dashboard/MTableauDeBord.h"

#include <QMap>

class QLabel;

namespace velora {

class BarChart;
class Clock;
class TMdBaseFactDev;
class UserInterfacePort;

class TFrmTableauDeBord : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // Widening of the window when the side menu opens (its narrowing when it closes).
    static constexpr int ElargissementMenu = 140;

    TFrmTableauDeBord(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock,
                      QWidget *parent = nullptr);
    ~TFrmTableauDeBord() override;

    // Reads the figures and the 13 months again and shows them; false when a procedure failed (the
    // error has been shown; the labels not yet written keep their text).
    bool actualiser();

    TMdTableauDeBord &MdTableauDeBord() { return m_md; }
    // The label showing a figure, by the procedure's output name (or a share's name).
    QLabel *libelleChiffre(const QString &nom) const { return m_valeurs.value(nom); }
    BarChart *chart() const { return m_chart; }
    // The two amounts of a month, as a click on its bars shows them.
    QLabel *LblMoisChoisi() const { return m_moisChoisi; }
    void afficherMois(int ordre);
    QAction *ActSuiviClients() const { return m_suiviClients; }
    QAction *ActSuiviDemandes() const { return m_suiviDemandes; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *creerTuile(const QString &titre);
    void construireGraphique();

    UserInterfacePort &m_ui;
    TMdTableauDeBord m_md;
    QAction *m_suiviClients;
    QAction *m_suiviDemandes;
    QMap<QString, QLabel *> m_valeurs;
    BarChart *m_chart;
    QLabel *m_moisChoisi;
    bool m_retrecir = false;
};

// The main window's "TABLEAU DE BORD": opens the dashboard modally and returns when it closes.
void ouvrirTableauDeBord(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock, QWidget *parent);

} // namespace velora
