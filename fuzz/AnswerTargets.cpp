// The answers of the URSSAF service, read by the exchanges as they come off the network.
#include "FuzzEntries.h"
#include "Harness.h"

#include "base/ExchangeLog.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/Inscription.h"
#include "urssaf/RechercheDdePaiement.h"

using namespace Qt::StringLiterals;

namespace velora::fuzz {

namespace {

// Demo client CL00003, whose request 32 is not sent yet.
const QString kCli = u"CL00003"_s;

// The first byte picks the HTTP status through statusOf, and the rest becomes a JSON body. An
// empty input gives a default-constructed response.
HttpResponse answerOf(const std::uint8_t *data, std::size_t size)
{
    HttpResponse r;
    if (size == 0)
        return r;
    r.status = statusOf(data[0]);
    // Here size is at least 1, so size - 1 cannot wrap around.
    r.body = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

QString bodyOf(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace

// The token reader must give either a token error that carries a message, or a real token only
// when the canned status was 200. An empty or blank token is a fault.
int tokenAnswer(const std::uint8_t *data, std::size_t size)
{
    Bench &b = bench();
    b.http.answer = answerOf(data, size);
    expectHandled([&] {
        const QString token = accestoken(b.http, b.context->baseUrl, u"client-id"_s, u"secret"_s);
        if (token.trimmed().isEmpty())
            fault("empty token taken for a token");
        if (isTokenError(token)) {
            if (messageErreurJeton(token).trimmed().isEmpty())
                fault("token refusal without a message");
        } else if (b.http.answer.status != 200)
            fault("token read from a refusal", token);
    });
    return 0;
}

// Every registration field is fixed to demo values, so only the canned answer varies. A client
// identifier read back from any status other than 200 is a fault.
int registrationAnswer(const std::uint8_t *data, std::size_t size)
{
    Bench &b = bench();
    b.http.answer = answerOf(data, size);
    ArgumentsInscription a;
    a.CliCode = kCli;
    a.ApiKey = u"jeton"_s;
    a.Mail = u"client@example.fr"_s;
    a.Prenoms = u"Jeanne"_s;
    a.NomNaissance = u"MARTIN"_s;
    a.DateNaissance = u"21/06/1962"_s;
    a.CodePaysNaissance = u"99100"_s;
    a.Civilite = u"2"_s;
    a.CodePostal = u"69001"_s;
    a.LibelleCommune = u"LYON"_s;
    a.LibelleVoie = u"rue de la République"_s;
    a.CodeCommune = u"69381"_s;
    expectHandled([&] {
        const QString id = incrireclient(*b.context, a);
        if (!id.isEmpty() && b.http.answer.status != 200)
            fault("client identifier read from a refusal", id);
    });
    return 0;
}

int submissionAnswer(const std::uint8_t *data, std::size_t size)
{
    Bench &b = bench();
    expectHandled([&] {
        // The reader takes a log to write into. It is opened with the sending prefix at the fixed
        // clock's time.
        const ExchangeLog log(b.context->logFolder, logprefix::EnvoiDemandes, b.clock.now());
        // The whole input is the body, given as a 200 answer for kCli. Only that the reading stays
        // handled is checked.
        ReadJSONDP(*b.context, bodyOf(data, size), kCli, u"OK"_s, u"[]"_s, log, 200);
    });
    return 0;
}

int searchAnswer(const std::uint8_t *data, std::size_t size)
{
    Bench &b = bench();
    // Nothing about the result is asserted. The reader must either succeed or refuse with a
    // message.
    expectHandled([&] { ReadJSONOP(*b.context, bodyOf(data, size)); });
    return 0;
}

} // namespace velora::fuzz
