/*
 * Inserts invoices, invoice lines and interventions into a test database, and reads back CRLF log
 * files. FactureTest and LigneTest carry defaults after their leading fields, so callers can
 * aggregate-initialise only what a case needs. The ajouter* functions then bind every field as a
 * named SQL parameter. Every invoice gets DF_VALIDE 'F' and DF_MONTANT 100. Every intervention is
 * filed under type 'FA' and client CLX0001.
 */
#pragma once
// Invoices added to a copy of the demo database, with the columns the invoice windows read.

#include "db/Database.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

namespace velora::test {

// The flags are the strings "T" or "F", as the invoice columns store them.
struct FactureTest
{
    QString num;
    QDateTime date;
    QString cli = QStringLiteral("CLX0001");
    QString type = QStringLiteral("FA");
    QString reglee = QStringLiteral("F");
    QString annulee = QStringLiteral("F");
    QString intCode = QStringLiteral("IN00002");
};

inline void ajouterFacture(db::Database &db, const FactureTest &f)
{
    // DF_REF is built as "Objet " followed by the number, for example "Objet E-OUVERTE".
    db.execute("INSERT INTO FACTDEV (DF_NUM, DF_TYPE, DF_REF, DF_DATE, CLI_CODE, DF_REGLEE, DF_ANNULEE, "
               "DF_VALIDE, DF_MONTANT, INT_CODE) VALUES (:N, :T, :R, :D, :C, :RE, :A, 'F', 100, :I)",
               {{"N", f.num},
                {"T", f.type},
                {"R", QString("Objet " + f.num)},
                {"D", f.date},
                {"C", f.cli},
                {"RE", f.reglee},
                {"A", f.annulee},
                {"I", f.intCode}});
}

// Field order is the brace order callers use: {lig, art, qte, servPers, pu}. For example, {1,
// "MENAGE", 2, "T", 30} is a personal-service line of quantity 2 at 30.
struct LigneTest
{
    int lig;
    QString art;
    double qte;
    QString servPers = QStringLiteral("T");
    double pu = 10;
    QString typeRemise = QStringLiteral("A");
    double remise = 0;
    double brut = -1; // qte × pu when negative
};

inline void ajouterLigne(db::Database &db, const QString &num, const LigneTest &l, const QString &type = "FA")
{
    // :A is bound twice, so the short label repeats the article code, and the unit is always
    // HEURE. With the defaults, qte 2 and pu 10 store a gross line amount of 20.
    db.execute(
        "INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE, ART_PU, DF_MNT_LIG, DF_REMISE, "
        "DF_TYPE_REMISE, SERV_PERS, UNITE, ART_LIBCOURT) VALUES (:N, :T, :L, :A, :Q, :P, :B, :R, :TR, "
        ":S, 'HEURE', :A)",
        {{"N", num},
         {"T", type},
         {"L", l.lig},
         {"A", l.art},
         {"Q", l.qte},
         {"P", l.pu},
         {"B", l.brut < 0 ? l.qte * l.pu : l.brut},
         {"R", l.remise},
         {"TR", l.typeRemise},
         {"S", l.servPers}});
}

inline void ajouterIntervention(db::Database &db, const QString &num, int lig, const QString &art,
                                double duree, const QDateTime &date, const QString &intCode = "IN00002")
{
    // Each intervention counts one unit per day or hour, and INT_DUREE carries the declared
    // quantity.
    db.execute(
        "INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, CLI_CODE, DATE_PRESTA, "
        "UNIT_J_H, INT_DUREE) VALUES (:N, 'FA', :A, :L, :I, 'CLX0001', :D, 1, :DU)",
        {{"N", num}, {"A", art}, {"L", lig}, {"I", intCode}, {"D", date}, {"DU", duree}});
}

// The lines of a log file, without their line ends.
inline QStringList lignesLog(const QString &path)
{
    // A file that cannot be opened yields an empty list. One trailing CRLF is chopped so the split
    // leaves no empty last entry. A file with bare LF line ends would come back as a single
    // string.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split("\r\n");
}

} // namespace velora::test
