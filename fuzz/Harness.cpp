/*
 * Implements the ground the fuzz targets run on. A fault reporter prints and aborts, a
 * user-interface port checks that every message is non-blank, and an HTTP client returns one
 * prepared answer after checking its address. Beside them are the byte-to-status table and the
 * process-wide bench built on first use. A target sets bench().http.answer, then calls readers
 * through bench().context, which was built over that same client, clock and port.
 */
#include "Harness.h"

#include "data/DatabaseSetup.h"
#include "urssaf/Echange.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace velora::fuzz {

void fault(const char *what, const QString &detail)
{
    std::fprintf(stderr, "FAULT: %s %s\n", what, detail.toUtf8().constData());
    // abort does not flush stdio streams, so without this flush the message could be lost.
    std::fflush(stderr);
    std::abort();
}

namespace {

void checkMessage(const QString &message)
{
    if (message.trimmed().isEmpty())
        fault("empty message shown to the user");
}

} // namespace

bool QuietPort::messageInfo(const QString &message)
{
    checkMessage(message);
    return true;
}

bool QuietPort::messageErreur(const QString &message)
{
    checkMessage(message);
    return true;
}

bool QuietPort::messageInfoAsk(const QString &l1, const QString &, const QString &, const QString &)
{
    // Only the first line is checked, and returning false declines every question.
    checkMessage(l1);
    return false;
}

HttpResponse CannedHttp::send(const HttpRequest &request)
{
    if (!isUrlAllowed(request.url))
        fault("request to a refused address", request.url);
    return answer;
}

int statusOf(std::uint8_t byte)
{
    // The byte is taken modulo the table's 15 entries. For example, byte 14 gives 999, and byte 15
    // wraps back to 200.
    static const int statuses[] = {200, 400, 500, 401, 403, 429, 512, 201, 204, 302, 404, 502, 503, 0, 999};
    return statuses[byte % std::size(statuses)];
}

Bench &bench()
{
    // The bench is allocated once and never deleted, so the same database and folder serve every
    // input of the process.
    static Bench *b = [] {
        auto *made = new Bench;
        if (!made->dir.isValid())
            fault("no temporary folder");
        const QString path = made->dir.filePath(u"fuzz.fdb"_s);
        const QString source = qEnvironmentVariable("VELORA_TEST_TEMPLATE");
        if (!source.isEmpty() && QFile::exists(source)) {
            if (!QFile::copy(source, path))
                fault("cannot copy the template database", source);
            // The copy is given owner read and write, because QFile::copy keeps the source's
            // permissions and the bench writes to the database.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            DatabaseSetupOptions options;
            options.demo = true;
            options.smallReference = true;
            createDatabase({path}, options);
        }
        // data is made before context because the URSSAF context is built over it, along with
        // http, ui and the clock, all members of the same Bench.
        made->data = std::make_unique<TMdBaseFactDev>(db::ConnectionParams{path}, made->ui, made->clock);
        made->context = std::make_unique<UrssafContext>(contexteUrssaf(made->http, u"http://127.0.0.1:9"_s,
                                                                       made->dir.filePath(u"logs"_s),
                                                                       made->ui, *made->data, made->clock));
        return made;
    }();
    return *b;
}

} // namespace velora::fuzz
