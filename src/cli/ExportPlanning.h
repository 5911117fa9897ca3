#pragma once
// The planning's PDF for the headless program. Drawn by the planning window's own painter (the PDF
// shows the week as the window does), so the implementation lives with the drawing code in cli/ui.

#include <QDate>
#include <QString>

namespace velora {
class TMdPlanning;
}

namespace velora::cli {

// Writes the week starting on `lundi` to `chemin`; throws velora::Error with a French message when
// the file cannot be written.
void exporterSemainePdf(const QString &chemin, const TMdPlanning &md, const QDate &lundi);

} // namespace velora::cli
