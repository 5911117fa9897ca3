// The token endpoint.
#include "sandbox/SandboxImpl.h"

using namespace Qt::StringLiterals;

namespace velora::sandbox {

// Reads the client credentials from HTTP Basic authorisation and the grant from the form body. It
// stores the new token with its expiry on the sandbox clock.
void Sandbox::Impl::token(const httplib::Request &req, httplib::Response &res)
{
    const QUrlQuery form(QString::fromUtf8(QByteArray::fromStdString(req.body)));
    const std::string auth = req.get_header_value("Authorization");
    QString id, secret;
    if (auth.rfind("Basic ", 0) == 0) {
        const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)));
        const qsizetype colon = pair.indexOf(':');
        // colon > 0 requires a non-empty id. Without a colon, both stay empty and the client is
        // refused.
        if (colon > 0) {
            id = QString::fromUtf8(pair.left(colon));
            secret = QString::fromUtf8(pair.mid(colon + 1));
        }
    }
    // When no client id is configured, any non-empty pair is accepted.
    const bool known = options.clientId.isEmpty() ? !id.isEmpty() && !secret.isEmpty()
                                                  : id == options.clientId && secret == options.clientSecret;
    if (!known) {
        res.set_header("WWW-Authenticate", "Basic realm=\"oauth\"");
        answer(res, 401,
               JsonValue{{"error", "invalid_client"}, {"error_description", "Bad client credentials"}});
        return;
    }
    // Credentials are checked first, so bad credentials get 401 even when the grant type is also
    // wrong.
    if (form.queryItemValue(u"grant_type"_s) != u"client_credentials"_s) {
        answer(res, 400, JsonValue{{"error", "unsupported_grant_type"}});
        return;
    }
    const QString scope = form.queryItemValue(u"scope"_s);
    // Two UUIDs without dashes give a 64-character hexadecimal token.
    const QString token = newId().remove(u'-') + newId().remove(u'-');
    {
        std::lock_guard lock(mutex);
        tokens.insert(token, nowLocked().addSecs(options.tokenLifetimeSecs));
    }
    JsonValue body = JsonValue::object();
    body["access_token"] = str(token);
    body["token_type"] = "Bearer";
    body["expires_in"] = options.tokenLifetimeSecs;
    body["scope"] = str(scope.isEmpty() ? u"homeplus.tiersprestations"_s : scope);
    answer(res, 200, body);
}

} // namespace velora::sandbox
