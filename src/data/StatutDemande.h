#pragma once
// The status of a payment request row as the user reads it.

#include <QString>

namespace velora {

// The text stored with the row; for a request URSSAF refused when it was sent (status 2, which the
// reference table leaves out) stored without one, « Refusée ».
QString libelleStatutDemande(int statut, const QString &libelleStocke);

} // namespace velora
