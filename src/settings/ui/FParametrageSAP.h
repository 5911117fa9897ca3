#pragma once
// The URSSAF connection settings window: the switch and the two credentials of the settings row,
// saved, cancelled and tested through TMdParametrage.

#include "base/ui/FAjoutDataRef.h"
#include "settings/MParametrage.h"

#include <QAbstractButton>
#include <QColor>

class QLabel;
class QLineEdit;

namespace velora {

class HttpClient;
class TMdBaseFactDev;
class UserInterfacePort;

// An on/off switch drawn as a track with a thumb, its state caption beside it. The three colours
// are set by the window as the state changes.
class InterrupteurSAP : public QAbstractButton
{
public:
    explicit InterrupteurSAP(QWidget *parent = nullptr);

    void setLegendes(const QString &on, const QString &off);
    void setCouleurs(const QColor &frame, const QColor &frameOn, const QColor &thumb);
    QColor couleurCadre() const { return isChecked() ? m_frameOn : m_frame; }
    QColor couleurCurseur() const { return m_thumb; }
    QString legende() const { return isChecked() ? m_on : m_off; }
    // Where the thumb is drawn, in the widget's coordinates.
    QRect rectCurseur() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRect rectPiste() const;

    QString m_on;
    QString m_off;
    QColor m_frame;
    QColor m_frameOn;
    QColor m_thumb;
};

class TFrmParametrageSAP : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // Widening of the window when the side menu opens (its narrowing when it closes).
    static constexpr int ElargissementMenu = 140;

    TFrmParametrageSAP(TMdBaseFactDev &data, UserInterfacePort &ui, HttpClient &http, QString baseUrl,
                       QWidget *parent = nullptr);

    // Reads the settings row again and shows it; false when it could not be read (the error has
    // been shown and the window must not open).
    bool ouvrir();

    TMdParametrage &MdParametrage() { return m_md; }
    InterrupteurSAP *CbxConnexionUrssaf() const { return m_cbxConnexion; }
    QLabel *LblConnexionUrssaf() const { return m_lblConnexion; }
    QLineEdit *EdClientId() const { return m_edClientId; }
    QLineEdit *EdClientSecret() const { return m_edClientSecret; }
    QLabel *LblClientId() const { return m_lblClientId; }
    QLabel *LblClientSecret() const { return m_lblClientSecret; }
    QAction *ActTesterConnexion() const { return m_tester; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing on typed changes asks whether to drop them, as the registration's "ANNULER" does.
    bool abandonnerModifications() override;

private:
    void afficher();
    void colorerInterrupteur();
    void connexionModifiee(bool on);
    void sauvegarder();
    void annuler();
    void testerConnexion();

    UserInterfacePort &m_ui;
    HttpClient &m_http;
    QString m_baseUrl;
    TMdParametrage m_md;
    QAction *m_tester;
    InterrupteurSAP *m_cbxConnexion;
    QLabel *m_lblConnexion;
    QLabel *m_lblClientId;
    QLineEdit *m_edClientId;
    QLabel *m_lblClientSecret;
    QLineEdit *m_edClientSecret;
    bool m_retrecir = false; // narrow the window once the side menu has closed
};

// The main window's "PARAMETRAGE": opens the settings window modally (the one already open, if any,
// comes to the front) and returns when it closes.
void ouvrirParametrage(TMdBaseFactDev &data, UserInterfacePort &ui, HttpClient &http, const QString &baseUrl,
                       QWidget *parent);

} // namespace velora
