#pragma once
// The attempts of the login window TFrmLoginAE, without the window, which drives one LoginAE: the
// typed password's digest is compared with the one the host application stored in
// PARAM_GENE_APPLI.PWD.

#include <QString>

#include <functional>

namespace velora {

class UserInterfacePort;

enum class LoginResult {
    Accepted,  // right password: the window closes with OK
    Retry,     // wrong password, another attempt is allowed
    Terminate, // the application has been asked to terminate
};

class LoginAE
{
public:
    // readPwd reads PWD again at every attempt (a database error passes through).
    LoginAE(UserInterfacePort &ui, std::function<QString()> readPwd);

    // Called on a wrong password before the message is shown (the window shakes its field).
    void setOnWrongPassword(std::function<void()> onWrong) { m_onWrong = std::move(onWrong); }

    // "Connexion" (button or Enter in the password field).
    LoginResult connexion(const QString &typedPassword);
    // Escape, "Fermer" or the close keystroke.
    LoginResult fermer();

    int Nb_Essai() const { return m_nbEssai; }

private:
    UserInterfacePort &m_ui;
    std::function<QString()> m_readPwd;
    std::function<void()> m_onWrong;
    int m_nbEssai = 1;
};

} // namespace velora
