/*
 * Wraps another HttpClient so that each blocking wait on a transfer runs inside the user-interface
 * port's executerEchange. The waiting text and the cancellation right come from the request's URL
 * path. send copies the request and runs the inner send within the port's callback. start begins
 * the inner transfer at once and returns a PendingViaPort, whose wait does the same for the inner
 * pending transfer.
 */
#include "app/HttpClientViaPort.h"

#include "base/UserInterfacePort.h"
#include "urssaf/UClasses.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// The URL's path with every trailing slash removed, so that "/token/" and "/token" end with the
// same suffix; a path of only slashes becomes empty.
QString chemin(const HttpRequest &request)
{
    QString path = QUrl(request.url).path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

class PendingViaPort : public HttpPending
{
public:
    PendingViaPort(UserInterfacePort &ui, const HttpRequest &request, std::unique_ptr<HttpPending> inner)
        : m_ui(ui), m_texte(HttpClientViaPort::texteAttente(request)),
          m_annulable(HttpClientViaPort::annulable(request)), m_inner(std::move(inner))
    {
    }
    HttpResponse wait(const std::atomic_bool *) override
    {
        HttpResponse response;
        // The caller's cancellation flag is ignored: the inner wait sees only the flag the port
        // hands to the callback.
        m_ui.executerEchange(m_texte, m_annulable, [&](const std::atomic_bool &annulation) {
            response = m_inner->wait(&annulation);
        });
        return response;
    }

private:
    UserInterfacePort &m_ui;
    QString m_texte;
    bool m_annulable;
    std::unique_ptr<HttpPending> m_inner;
};

} // namespace

bool HttpClientViaPort::annulable(const HttpRequest &request)
{
    // Only a POST whose path ends with the payment-request path is not cancellable; any other
    // method on that path still is.
    return !(request.method == "POST" && chemin(request).endsWith(urssafpath::DemandePaiement));
}

QString HttpClientViaPort::texteAttente(const HttpRequest &request)
{
    const QString path = chemin(request);
    // The suffixes are tested in this order and the first match picks the text; any other path
    // gets the generic one.
    if (path.endsWith(urssafpath::Token))
        return u"Connexion à l'Urssaf en cours..."_s;
    if (path.endsWith(urssafpath::Particulier))
        return u"Inscription du client auprès de l'Urssaf en cours..."_s;
    if (path.endsWith(urssafpath::Rechercher))
        return u"Recherche des demandes de paiement auprès de l'Urssaf en cours..."_s;
    if (path.endsWith(urssafpath::DemandePaiement))
        return u"Transmission des demandes de paiement à l'Urssaf en cours..."_s;
    return u"Échange avec le serveur en cours..."_s;
}

HttpResponse HttpClientViaPort::send(const HttpRequest &request)
{
    HttpResponse response;
    HttpClient &inner = m_inner;
    // The transfer gets its own copy of the request: nothing it reads belongs to the caller.
    m_ui.executerEchange(texteAttente(request), annulable(request),
                         [&inner, &response, copie = request](const std::atomic_bool &annulation) mutable {
                             // The flag exists while the callback runs, so it is attached inside
                             // the callback, just before the inner send.
                             copie.annulation = &annulation;
                             response = inner.send(copie);
                         });
    return response;
}

std::unique_ptr<HttpPending> HttpClientViaPort::start(const HttpRequest &request)
{
    // The inner transfer starts here, outside the port; only the later wait goes through it.
    return std::make_unique<PendingViaPort>(m_ui, request, m_inner.start(request));
}

} // namespace velora
