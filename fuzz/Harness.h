#pragma once
// What the answer readers stand on while they are fuzzed: a copy of the demo database (or a new
// one), a fixed clock, a user-interface port that records what it is told and declines every
// question, and an HTTP client that gives back one prepared answer.

#include "base/Clock.h"
#include "base/UserInterfacePort.h"
#include "data/MBaseFactDev.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velora::fuzz {

// Stops the run with `what` on standard error: the input found a fault.
[[noreturn]] void fault(const char *what, const QString &detail = {});

class QuietPort : public UserInterfacePort
{
public:
    bool messageInfo(const QString &message) override;
    bool messageErreur(const QString &message) override;
    bool messageInfoAsk(const QString &l1, const QString &l2, const QString &b1, const QString &b2) override;
};

// Gives back `answer` to every request, checking that the request is one the program may send.
class CannedHttp : public HttpClient
{
public:
    HttpResponse answer;
    HttpResponse send(const HttpRequest &request) override;
};

struct Bench
{
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0))};
    QuietPort ui;
    CannedHttp http;
    std::unique_ptr<TMdBaseFactDev> data;
    std::unique_ptr<UrssafContext> context;
};

// Made on first use and kept for the whole process: the database is copied from
// VELORA_TEST_TEMPLATE when it is set, created with the demo data otherwise.
Bench &bench();

// The status an answer's first byte stands for: the statuses the exchanges tell apart, then a few
// they do not expect.
int statusOf(std::uint8_t byte);

// Runs one reading. A velora::Error or SilentAbort is the program's way of refusing an answer: it
// must carry a message. Anything else goes through to the caller as a fault.
template <typename F> void expectHandled(F &&reading)
{
    try {
        reading();
    } catch (const SilentAbort &) {
    } catch (const Error &e) {
        if (e.message().trimmed().isEmpty())
            fault("refusal without a message");
    }
}

} // namespace velora::fuzz
