#include "cli/Commands.h"

#include <QTextStream>

namespace velora::cli {

int runSandbox(const QStringList &)
{
    QTextStream(stderr) << "sandbox : pas encore disponible.\n";
    return ExitError;
}

} // namespace velora::cli
