#pragma once
// The re-synchronisation of the request rows' dates done the slow, obvious way: row after row, one
// transaction each. The one-statement version must leave exactly the same dates (test and benchmark).

#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "requests/MDdePaiement.h"

namespace velora::oracle {

inline void resynchroniserDatesLigneALigne(TMdDdePaiement &md)
{
    using namespace Qt::StringLiterals;
    const auto dateRequise = [](const QDateTime &date) { return date.isValid() ? date : dateZero(); };
    for (const db::Row &row : md.lireListe()) {
        if (lignesdp::figee(row))
            continue;
        const QString num = row.text(u"NUMFACTURECLIENT"_s);
        const auto facture = md.QrRechFacture(num, row.text(u"CLI_CODE"_s));
        const QDateTime dateFact = facture ? facture->dateTime(u"DF_DATE"_s) : QDateTime();
        const auto [debut, fin] = md.RechercheDateMinDateMax(num);
        lignesdp::ecrireDates(md.data().db(), row.integer(u"ID"_s), row.integer(u"ORDER_ID"_s),
                              dateRequise(dateFact), dateRequise(debut), dateRequise(fin));
    }
}

} // namespace velora::oracle
