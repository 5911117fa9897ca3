/*
 * Status 2 with a blank stored label reads « Refusée »; otherwise the stored label returns
 * unchanged.
 */
#include "data/StatutDemande.h"

using namespace Qt::StringLiterals;

namespace velora {

QString libelleStatutDemande(int statut, const QString &libelleStocke)
{
    if (!libelleStocke.trimmed().isEmpty() || statut != 2)
        return libelleStocke;
    return u"Refusée"_s;
}

} // namespace velora
