/*
 * Compares a typed password's digest with the stored one and counts wrong attempts, asking the
 * port to terminate after the third.
 */
#include "app/Login.h"

#include "app/LEA.h"
#include "base/UserInterfacePort.h"

namespace velora {

LoginAE::LoginAE(UserInterfacePort &ui, std::function<QString()> readPwd)
    : m_ui(ui), m_readPwd(std::move(readPwd))
{
}

LoginResult LoginAE::connexion(const QString &typedPassword)
{
    const QString digest = HashToString(HashStr(typedPassword));
    // Exact comparison, case included: an empty PWD can never match a 32-character digest.
    if (digest == m_readPwd())
        return LoginResult::Accepted;

    if (m_onWrong)
        m_onWrong();
    MessageDlgErreur(m_ui, QStringLiteral("<B>Le mot de passe</B> saisi est incorrect."));
    // m_nbEssai starts at 1, so wrong attempts 1 and 2 give Retry and the third gives Terminate.
    if (m_nbEssai == 3) {
        m_ui.requestTermination();
        return LoginResult::Terminate;
    }
    ++m_nbEssai;
    return LoginResult::Retry;
}

LoginResult LoginAE::fermer()
{
    m_ui.requestTermination();
    return LoginResult::Terminate;
}

} // namespace velora
