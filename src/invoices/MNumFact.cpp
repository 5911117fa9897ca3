/*
 * Checks a typed credit-note number against the documents already stored, and words the pickers'
 * captions by document type. ControleNumFact tests for emptiness, reads every FACTDEV type borne
 * by the number and reports the first listed type found, then counts in FACTACT and FOU_BDC, and
 * finally rejects slashes. The three caption functions share the "AA" test.
 */
#include "invoices/MNumFact.h"

#include "db/Database.h"

namespace velora {

namespace {

const QString SqlTypesFactDev = QStringLiteral("SELECT DF_TYPE FROM FACTDEV WHERE DF_NUM = :DF_NUM");
const QString SqlFactAct = QStringLiteral("SELECT COUNT(*) AS N FROM FACTACT WHERE DF_NUM = :DF_NUM");
const QString SqlFouBdc = QStringLiteral("SELECT COUNT(*) AS N FROM FOU_BDC WHERE DF_NUM = :DF_NUM");

bool isDepositCreditNote(const QString &type)
{
    // Trimmed and case-insensitive, so " aa" and "Aa" also count as deposit credit notes.
    return type.trimmed().compare(u"AA", Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> ControleNumFact(db::Database &db, const QString &numero)
{
    if (numero.trimmed().isEmpty())
        return TexteSaisieObligatoire.toString();

    // The number goes to the queries untrimmed; only the emptiness test trims it.
    const db::Params key{{QStringLiteral("DF_NUM"), numero}};
    const auto rows = db.select(SqlTypesFactDev, key);
    // FACTACT and FOU_BDC are counted only when FACTDEV already holds this number, so a number
    // absent from FACTDEV goes straight to the character check.
    if (!rows.empty()) {
        // The key of FACTDEV is (DF_NUM, DF_TYPE): several documents may share the number.
        const std::pair<QStringView, QStringView> known[] = {
            {u"FA", TexteNumFactureExiste},
            {u"DV", TexteNumDevisExiste},
            {u"AV", TexteNumAvoirExiste},
            {u"BC", TexteNumBdcExiste},
        };
        // The outer loop over the known types sets the priority: a number borne by both an invoice
        // and a quote reports the invoice, whatever the row order.
        for (const auto &[type, message] : known) {
            for (const db::Row &row : rows) {
                if (row.text(QStringLiteral("DF_TYPE")).trimmed() == type)
                    return message.toString();
            }
        }
        // Reached only when every FACTDEV row for the number has a type outside the list above.
        if (db.selectOne(SqlFactAct, key)->integer(QStringLiteral("N")) > 0)
            return TexteNumAcompteExiste.toString();
        if (db.selectOne(SqlFouBdc, key)->integer(QStringLiteral("N")) > 0)
            return TexteNumCdeFournisseurExiste.toString();
    }

    // Checked last, so a number that is already taken and also holds "/" reports the taken
    // message.
    if (numero.contains(u'/') || numero.contains(u'\\'))
        return TexteCaracteresInterdits.toString();
    return std::nullopt;
}

QString TitreSelectionDateFact(const QString &type)
{
    return isDepositCreditNote(type) ? QStringLiteral("Sélection de la date de l'avoir d'acompte")
                                     : QStringLiteral("Sélection de la date de l'avoir");
}

QString TitreNumFact(const QString &type)
{
    return isDepositCreditNote(type) ? QStringLiteral("Saisir le numéro de l'avoir d'acompte")
                                     : QStringLiteral("Saisir le numéro de la facture d'avoir");
}

QString CaptionNumFact(const QString &type)
{
    return isDepositCreditNote(type) ? QStringLiteral("Saisie du numéro de l'avoir d'acompte")
                                     : QStringLiteral("Saisie du numéro de la facture d'avoir");
}

} // namespace velora
