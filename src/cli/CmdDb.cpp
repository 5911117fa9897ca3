#include "cli/Commands.h"

#include <QTextStream>

namespace velora::cli {

int runDb(const QStringList &)
{
    QTextStream(stderr) << "db : pas encore disponible.\n";
    return ExitError;
}

} // namespace velora::cli
