#include "data/LignesDdePaiement.h"

#include "base/Error.h"

#include <QStringList>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace velora::lignesdp {

namespace {

const QString kCreation = u"Création"_s;

// "NUMFACTURECLIENT IN (:F0, :F1, …)": fixed fragments, the numbers as parameters.
QString dansFactures(const QStringList &factures, db::Params &params)
{
    QStringList noms;
    for (qsizetype i = 0; i < factures.size(); ++i) {
        const QString nom = u"F%1"_s.arg(i);
        noms << u':' + nom;
        params.insert(nom, factures.at(i));
    }
    return u"D.NUMFACTURECLIENT IN (%1)"_s.arg(noms.join(u", "_s));
}

} // namespace

QString sqlAvecUrssaf()
{
    return u"COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') <> ''"_s;
}

QString sqlMarquee()
{
    return u"(COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') = '' AND D.LIBSTATUTDEMANDE = 'Envoi en cours')"_s;
}

QString sqlSansDemande(const QString &aliasFacture)
{
    return u"NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = %1.DF_NUM)"_s.arg(
        aliasFacture);
}

bool avecUrssaf(const db::Row &row)
{
    return !row.text(u"IDDEMANDEPAIEMENT"_s).trimmed().isEmpty();
}

bool marquee(const db::Row &row)
{
    return !avecUrssaf(row) && row.text(u"LIBSTATUTDEMANDE"_s) == EnvoiEnCours;
}

bool figee(const db::Row &row)
{
    return avecUrssaf(row) || row.integer(u"STATUTDEMANDE"_s) >= 10 || marquee(row);
}

std::vector<db::Row> lignes(db::Transaction &tr, int id)
{
    return tr.select(u"SELECT * FROM SAP_DDE_PAIEMENT D WHERE D.ID = :ID ORDER BY D.ORDER_ID"_s,
                     {{u"ID"_s, id}});
}

void verifierModifiable(db::Transaction &tr, int id)
{
    // A claim made meanwhile waits for this transaction, or this lock waits for the claim's.
    for (const db::Row &r :
         tr.select(u"SELECT D.IDDEMANDEPAIEMENT, D.LIBSTATUTDEMANDE FROM SAP_DDE_PAIEMENT D "
                   u"WHERE D.ID = :ID WITH LOCK"_s,
                   {{u"ID"_s, id}}))
        if (marquee(r))
            throw Error(ModificationEnvoiEnCours.toString());
}

ReservationEnvoi::ReservationEnvoi(db::Database &db, int id) : m_db(db), m_id(id)
{
    m_verrou = std::make_unique<db::Transaction>(db, db::LockWait::NoWait);
    try {
        m_verrou->select(u"SELECT T.ID FROM SAP_DDE_PAIEMENT_DETAIL_2 T WHERE T.ID = :ID WITH LOCK"_s,
                         {{u"ID"_s, id}});
    } catch (const db::DbError &e) {
        if (e.isConflict())
            throw Error(EnCoursAilleurs.toString());
        throw;
    }
}

ReservationEnvoi::~ReservationEnvoi() = default;

std::vector<db::Row> ReservationEnvoi::lignes()
{
    db::Transaction tr(m_db);
    return lignesdp::lignes(tr, m_id);
}

std::vector<db::Row> ReservationEnvoi::aRetrouver()
{
    std::vector<db::Row> out;
    for (db::Row &r : lignes())
        if (marquee(r))
            out.push_back(std::move(r));
    return out;
}

int ReservationEnvoi::marquer(const QStringList &factures, const QDateTime &maintenant)
{
    if (factures.isEmpty())
        return 0;
    db::Params params{{u"ID"_s, m_id}, {u"MARQUE"_s, EnvoiEnCours.toString()}, {u"T"_s, maintenant}};
    const QString dans = dansFactures(factures, params);
    db::Transaction tr(m_db, db::LockWait::NoWait);
    int n = 0;
    try {
        n = tr.execute(u"UPDATE SAP_DDE_PAIEMENT D SET D.LIBSTATUTDEMANDE = :MARQUE, D.DATEMISEAJOUR = :T "
                       u"WHERE D.ID = :ID AND %1 AND COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') = '' AND "
                       u"D.LIBSTATUTDEMANDE IS DISTINCT FROM :MARQUE"_s.arg(dans),
                       params);
        tr.commit();
    } catch (const db::DbError &e) {
        if (e.isConflict())
            throw Error(EnCoursAilleurs.toString());
        throw;
    }
    return n;
}

void ReservationEnvoi::liberer(const QStringList &factures)
{
    if (factures.isEmpty())
        return;
    db::Params params{{u"ID"_s, m_id}, {u"CREATION"_s, kCreation}};
    const QString dans = dansFactures(factures, params);
    db::Transaction tr(m_db);
    tr.execute(
        u"UPDATE SAP_DDE_PAIEMENT D SET D.LIBSTATUTDEMANDE = CASE WHEN D.STATUTDEMANDE = 1 THEN "
        u"CAST(:CREATION AS VARCHAR(30)) ELSE (SELECT R.STATUT FROM SAP_REF_STATUT_DDE_PAIEMENT R "
        u"WHERE R.CODE = D.STATUTDEMANDE) END WHERE D.ID = :ID AND %1 AND %2"_s.arg(dans, sqlMarquee()),
        params);
    tr.commit();
}

bool attacher(db::Database &db, const Retrouvee &r, int idRetour, const QDateTime &maintenant)
{
    db::Transaction tr(db);
    if (tr.selectOne(u"SELECT FIRST 1 D.ID FROM SAP_DDE_PAIEMENT D WHERE D.IDDEMANDEPAIEMENT = :IDDP"_s,
                     {{u"IDDP"_s, r.idDemandePaiement}}))
        return false;
    const int n =
        tr.execute(u"UPDATE SAP_DDE_PAIEMENT D SET D.IDDEMANDEPAIEMENT = :IDDP, D.STATUTDEMANDE = :S, "
                   u"D.LIBSTATUTDEMANDE = :L, D.DATE_ENVOI_DEMANDE = D.DATEMISEAJOUR, D.DATEMISEAJOUR = :T "
                   u"WHERE D.ID = :ID AND D.ORDER_ID = :O AND "_s +
                       sqlMarquee(),
                   {{u"IDDP"_s, r.idDemandePaiement},
                    {u"S"_s, r.statut},
                    {u"L"_s, r.libelle.left(30)},
                    {u"T"_s, maintenant},
                    {u"ID"_s, r.id},
                    {u"O"_s, r.ordre}});
    if (n != 1)
        return false;
    tr.execute(u"INSERT INTO SAP_DDE_PAIEMENT_RETOUR (ID, IDCLIENT, IDDEMANDEDEPAIEMENT, NUMFACTURETIERS, "
               u"STATUT, DATASEND, STATUT_RETOUR, STATUT_RETOUR_LIB, DATE_RETOUR) VALUES (:ID, :CLI, :IDDP, "
               u":NUM, :S, :DATA, 200, :LIB, :T)"_s,
               {{u"ID"_s, idRetour},
                {u"CLI"_s, r.cliCode},
                {u"IDDP"_s, r.idDemandePaiement},
                {u"NUM"_s, r.numFacture.left(15)},
                {u"S"_s, QString::number(r.statut)},
                {u"DATA"_s, r.dataSend.left(1000)},
                {u"LIB"_s, u"Retrouvée par la recherche"_s},
                {u"T"_s, maintenant}});
    if (r.statut == 10 || r.statut == 20 || r.statut == 30 || r.statut == 50)
        tr.executeProcedure(u"SAP_MAJ_FACTURE_VALIDATION"_s, {{u"IDDEMANDEPAIEMENT"_s, r.idDemandePaiement}});
    tr.commit();
    return true;
}

std::vector<int> demandesMarquees(db::Database &db)
{
    std::vector<int> ids;
    for (const db::Row &r :
         db.select(u"SELECT D.ID, MIN(D.DATEMISEAJOUR) AS DEPUIS FROM SAP_DDE_PAIEMENT D WHERE "_s +
                   sqlMarquee() + u" GROUP BY D.ID ORDER BY 2, 1"_s))
        ids.push_back(r.integer(u"ID"_s));
    return ids;
}

QString supprimerDemande(db::Database &db, int id, const QString &refusUrssaf)
{
    db::Transaction tr(db, db::LockWait::NoWait);
    try {
        // The sending process holds the detail rows for as long as it sends.
        tr.select(u"SELECT T.ID FROM SAP_DDE_PAIEMENT_DETAIL_2 T WHERE T.ID = :ID WITH LOCK"_s,
                  {{u"ID"_s, id}});
        for (const db::Row &r :
             tr.select(u"SELECT * FROM SAP_DDE_PAIEMENT D WHERE D.ID = :ID WITH LOCK"_s, {{u"ID"_s, id}})) {
            if (marquee(r))
                return ModificationEnvoiEnCours.toString();
            if (figee(r))
                return refusUrssaf;
        }
        tr.executeProcedure(u"SAP_SUPP_DDE_PAIEMENT"_s, {{u"IDENTIFIANT"_s, id}});
        tr.commit();
    } catch (const db::DbError &e) {
        // The sending process holds the request's rows.
        if (e.isConflict())
            return EnCoursAilleurs.toString();
        throw;
    }
    return {};
}

bool reparerIdentifiant(db::Database &db, int id, int ordre, const QString &numFact,
                        const QString &identifiant)
{
    db::Transaction tr(db);
    const int n =
        tr.execute(u"UPDATE SAP_DDE_PAIEMENT D SET D.IDDEMANDEPAIEMENT = :IDDP WHERE D.ID = :ID AND "
                   u"D.ORDER_ID = :O AND D.NUMFACTURECLIENT = :NUM AND "
                   u"COALESCE(D.IDDEMANDEPAIEMENT, '') = ''"_s,
                   {{u"IDDP"_s, identifiant}, {u"ID"_s, id}, {u"O"_s, ordre}, {u"NUM"_s, numFact}});
    tr.commit();
    return n > 0;
}

int supprimerLignesLibres(db::Transaction &tr, int id, const std::set<int> &occupees)
{
    int n = 0;
    for (const db::Row &r : lignes(tr, id)) {
        const int ordre = r.integer(u"ORDER_ID"_s);
        if (occupees.count(ordre) || figee(r))
            continue;
        tr.executeProcedure(u"SAP_SUPP_DDE_PAIEMENT_FACT"_s,
                            {{u"IDENTIFIANT"_s, id}, {u"ORDER_ID"_s, ordre}});
        ++n;
    }
    return n;
}

std::vector<db::Row> historique(db::Database &db, const QString &numFact)
{
    db::Transaction tr(db);
    std::map<int, QString> libelles;
    for (const db::Row &r : tr.select(u"SELECT CODE, STATUT FROM SAP_REF_STATUT_DDE_PAIEMENT"_s))
        libelles[r.integer(u"CODE"_s)] = r.text(u"STATUT"_s);
    std::vector<db::Row> out;
    const auto rows = tr.select(
        u"SELECT R.ID, R.IDCLIENT, R.IDDEMANDEDEPAIEMENT, R.NUMFACTURETIERS, R.STATUT, R.ERRCODE, "
        u"R.ERRMESSAGE, R.ERRDESCRIPTION, R.DATASEND, R.STATUT_RETOUR, R.STATUT_RETOUR_LIB, R.DATE_RETOUR, "
        u"C.NOMNAISSANCE, C.PRENOMS FROM SAP_DDE_PAIEMENT_RETOUR R LEFT OUTER JOIN CLI_SAP C ON C.CLI_CODE = "
        u"R.IDCLIENT WHERE R.NUMFACTURETIERS = :NUM ORDER BY R.DATE_RETOUR DESC"_s,
        {{u"NUM"_s, numFact}});
    auto names = std::make_shared<QStringList>(rows.empty() ? QStringList() : rows.front().columns());
    names->append(u"LIB_STATUT"_s);
    for (const db::Row &r : rows) {
        QVariantList values;
        for (int i = 0; i < r.size(); ++i)
            values << r.value(i);
        bool ok = false;
        const int code = r.text(u"STATUT"_s).trimmed().toInt(&ok);
        const auto it = ok ? libelles.find(code) : libelles.end();
        values << (it == libelles.end() ? QVariant() : QVariant(it->second));
        out.emplace_back(names, values);
    }
    return out;
}

bool factureDansUneDemande(db::Database &db, const QString &numFact)
{
    return db
        .selectOne(u"SELECT FIRST 1 F.DF_NUM FROM FACTDEV F WHERE F.DF_NUM = :NUM AND EXISTS (SELECT 1 FROM "
                   u"SAP_DDE_PAIEMENT D WHERE D.CLI_CODE = F.CLI_CODE AND D.NUMFACTURECLIENT = F.DF_NUM)"_s,
                   {{u"NUM"_s, numFact}})
        .has_value();
}

bool dansUneAutreDemande(db::Transaction &tr, const QString &numFact, const QString &cliCode, int id)
{
    return tr
        .selectOne(
            u"SELECT FIRST 1 D.ID FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = :NUM AND D.CLI_CODE = "
            u":CLI AND D.ID <> :ID"_s,
            {{u"NUM"_s, numFact}, {u"CLI"_s, cliCode}, {u"ID"_s, id}})
        .has_value();
}

std::vector<db::Row> comptesParStatut(db::Database &db)
{
    return db.select(u"SELECT D.STATUTDEMANDE AS S, MAX(D.LIBSTATUTDEMANDE) AS L, COUNT(*) AS N FROM "
                     u"SAP_DDE_PAIEMENT D GROUP BY D.STATUTDEMANDE ORDER BY D.STATUTDEMANDE"_s);
}

std::vector<db::Row> demandesSuivies(db::Database &db, const QDateTime &debut, const QDateTime &finExclue)
{
    // The end day counts whole: an invoice date carrying a time of day on the last day is in the period.
    return db.select(
        u"SELECT D.*, S.NOMUSAGE FROM SAP_DDE_PAIEMENT D LEFT JOIN CLI_SAP S ON S.CLI_CODE = "
        u"D.CLI_CODE WHERE D.DATEFACTURE >= :DATE_DEBUT AND D.DATEFACTURE < :DATE_FIN_EXCLUE AND "
        u"(D.STATUTDEMANDE >= 10 OR "_s +
            sqlAvecUrssaf() + u") ORDER BY D.DATEFACTURE, D.NUMFACTURECLIENT DESC"_s,
        {{u"DATE_DEBUT"_s, debut}, {u"DATE_FIN_EXCLUE"_s, finExclue}});
}

QDate premiereFactureEnCours(db::Database &db, const QList<int> &finals)
{
    // The list of final statuses is the caller's constants, written in the text, never a value from outside.
    QStringList codes;
    for (const int s : finals)
        codes << QString::number(s);
    const auto row =
        db.selectOne(u"SELECT MIN(D.DATEFACTURE) AS PREMIERE FROM SAP_DDE_PAIEMENT D WHERE "
                     u"COALESCE(D.STATUTDEMANDE, 0) NOT IN (%1) AND "_s.arg(codes.join(u", "_s)) +
                     sqlAvecUrssaf());
    return row ? row->date(u"PREMIERE"_s) : QDate();
}

std::vector<db::Row> demandesAcceptees(db::Database &db)
{
    return db.select(
        u"SELECT D.IDDEMANDEPAIEMENT, D.STATUTDEMANDE, D.DATE_ENVOI_DEMANDE FROM SAP_DDE_PAIEMENT D "
        u"WHERE D.STATUTDEMANDE >= 10 AND "_s +
        sqlAvecUrssaf());
}

} // namespace velora::lignesdp
