#pragma once
// The password window shown at start-up when the host application protects its data: three tries,
// then the program ends. The comparison itself is LoginAE's.

#include "app/Login.h"

#include <QDialog>
#include <QPixmap>

#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velora {
class TMdBaseFactDev;
}

namespace velora::ui {

class TFrmLoginAE : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ShakeMoves = 50;
    static constexpr int ShakeOffset = 7;
    static constexpr int ShakeDelayMs = 10;

    // `readPwd` reads the stored digest again at every try.
    TFrmLoginAE(UserInterfacePort &ui, std::function<QString()> readPwd, QWidget *parent = nullptr);
    ~TFrmLoginAE() override;

    QLineEdit *EdMdp() const { return m_edMdp; }
    QPushButton *BtnEnregistrer() const { return m_btnEnregistrer; }
    QPushButton *BtnAnnuler() const { return m_btnAnnuler; }
    QLabel *ImgBanniere() const { return m_banniere; }
    int Nb_Essai() const { return m_login.Nb_Essai(); }
    // The error that ended the window while reading the stored digest, if any.
    std::exception_ptr erreur() const { return m_erreur; }

    // "Connexion": closes with OK on the right password; on a wrong one shakes the field, shows
    // the error and empties the field, the third ending the program.
    void BtnEnregistrerClick();

    // The top banner, drawn at the given size.
    static QPixmap banniere(const QSize &size);

    // Escape, "Fermer" and the close keystroke all ask the application to terminate.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void secouer();

    LoginAE m_login;
    QLabel *m_banniere;
    QLineEdit *m_edMdp;
    QPushButton *m_btnEnregistrer;
    QPushButton *m_btnAnnuler;
    bool m_filtering = false;
    bool m_terminated = false;
    std::exception_ptr m_erreur;
};

// Shows the password window modally; true when the right password was given. Any other ending
// has asked the application to terminate, except a database error, which is thrown.
bool Connexion(TMdBaseFactDev &md, UserInterfacePort &ui, QWidget *parent = nullptr);

} // namespace velora::ui
