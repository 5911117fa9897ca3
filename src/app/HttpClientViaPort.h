#pragma once
// The HTTP client of the desktop program: every request goes through the user-interface port, which
// runs the transfer away from the windows and lets the user stop it. Exchanges written against
// HttpClient get this without a line of their own.

#include "urssaf/HttpClient.h"

namespace velora {

class UserInterfacePort;

class HttpClientViaPort : public HttpClient
{
public:
    HttpClientViaPort(HttpClient &inner, UserInterfacePort &ui) : m_inner(inner), m_ui(ui) {}
    HttpResponse send(const HttpRequest &request) override;
    // The transfer starts at once; waiting for its answer goes through the port like send().
    std::unique_ptr<HttpPending> start(const HttpRequest &request) override;

    // A payment request once sent is never stopped halfway: not knowing whether URSSAF received it
    // is worse than waiting. Every other exchange may be.
    static bool annulable(const HttpRequest &request);
    // The waiting text for the request, when the exchange has not opened a waiting window itself.
    static QString texteAttente(const HttpRequest &request);

private:
    HttpClient &m_inner;
    UserInterfacePort &m_ui;
};

} // namespace velora
