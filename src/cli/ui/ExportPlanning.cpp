/*
 * Exports exactly seven days from `lundi` through the planning window's PDF drawing.
 */
#include "cli/ExportPlanning.h"

#include "planning/ui/FPlanning.h"

namespace velora::cli {

void exporterSemainePdf(const QString &chemin, const TMdPlanning &md, const QDate &lundi)
{
    exporterPlanningPdf(chemin, md, lundi, 7);
}

} // namespace velora::cli
