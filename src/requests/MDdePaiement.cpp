#include "requests/MDdePaiement.h"

#include "base/Error.h"
#include "base/UStdCom1.h"
#include "base/UserInterfacePort.h"
#include "data/ColonneTexte.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "db/SnapshotCursor.h"
#include "db/TextCodec.h"

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Column sizes of the request tables: the host's values may be longer.
constexpr int kTailleNom = 80;
constexpr int kTailleActivite = 6;
constexpr int kTailleUnite = 7;
constexpr int kTailleComplement = 50;

// The columns the list, its actions and the headless list use; the other columns are read with the
// request itself. Fewer columns keep a keystroke's re-read short on a long history.
const QString kColonnesListe =
    u"D.ID, D.ORDER_ID, D.CLI_CODE, D.IDCLIENT, D.NUMFACTURECLIENT, D.PRENOMS, D.NOMNAISSANCE, "
    u"D.DATE_ENVOI_DEMANDE, D.IDDEMANDEPAIEMENT, D.STATUTDEMANDE, D.LIBSTATUTDEMANDE, D.MNTFACTURETTC, "
    u"C.NOMUSAGE FROM SAP_DDE_PAIEMENT D LEFT OUTER JOIN CLI_SAP C ON C.CLI_CODE = D.CLI_CODE "_s;
const QString kListe = u"SELECT %1 "_s + kColonnesListe + u"%2 ORDER BY D.ID, D.ORDER_ID"_s;

// The columns URSSAF's answers and the status search write: a row in URSSAF's system keeps them
// whatever the editor wrote.
const QStringList kColonnesUrssaf = {u"STATUTDEMANDE"_s,      u"LIBSTATUTDEMANDE"_s, u"IDDEMANDEPAIEMENT"_s,
                                     u"DATE_ENVOI_DEMANDE"_s, u"DATEMISEAJOUR"_s,    u"CODEREJET"_s,
                                     u"LIBELLEREJET"_s,       u"MNTVIREMENT"_s,      u"DATEVIREMENT"_s};

QVariant dateRequise(const QDateTime &date)
{
    return date.isValid() ? date : dateZero();
}

QVariant dateOuNull(const QDateTime &date)
{
    return date.isValid() ? QVariant(date) : QVariant();
}

db::Params valeurs(const db::Row &row)
{
    db::Params p;
    for (const QString &c : row.columns())
        p.insert(c, row.value(c));
    return p;
}

} // namespace

QDateTime dateZero()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

CdsDdePaiement CdsDdePaiement::nouveau()
{
    CdsDdePaiement cds;
    for (int n = 2; n <= demande::NbLignesMax; ++n) {
        cds.ligne(n).CODE_STATUT = 1;
        cds.ligne(n).STATUT = demande::Creation.toString();
    }
    return cds;
}

double tauxRemiseGlobale(const QString &typeRemise, double remise, double montantHT)
{
    if (typeRemise == u"M"_s)
        return montantHT == 0 ? 0 : remise * 100 / montantHT;
    if (typeRemise == u"P"_s)
        return remise;
    return 0;
}

CalculLigneDF calculLigneDF(double tauxGlobal, const QString &typeRemiseLigne, double remise, double pu,
                            double qte, double mntLigne)
{
    const double f = 1 - tauxGlobal / 100;
    CalculLigneDF c;
    if (typeRemiseLigne == u"P"_s) {
        c.formatRemise = u"##0.00%;-##0.00%;-"_s;
        c.DF_MNT_HT_REMISE = (100 - remise) / 100 * pu * qte * f;
    } else if (typeRemiseLigne == u"M"_s) {
        c.formatRemise = u"##0.00€;-##0.00€;-"_s;
        c.DF_MNT_HT_REMISE = (pu * qte - remise) * f;
    } else if (typeRemiseLigne == u"A"_s) {
        c.DF_MNT_HT_REMISE = pu * qte * f;
    } else {
        return c;
    }
    c.DF_MNT_REMISE = mntLigne - *c.DF_MNT_HT_REMISE;
    return c;
}

double montantUnitaire(int decimales, double montantRemise, double qte)
{
    return arrondi(decimales, qte == 0 ? montantRemise : montantRemise / qte);
}

TMdDdePaiement::TMdDdePaiement(TMdBaseFactDev &data) : m_data(data) {}

UserInterfacePort &TMdDdePaiement::ui() const
{
    return m_data.ui();
}

// --- Look-ups -------------------------------------------------------------------------------------

std::optional<db::Row> TMdDdePaiement::QrRechFacture(const QString &numFact, const QString &cliCode)
{
    return m_data.db().selectOne(
        u"SELECT DF_NUM, DF_TYPE, DF_DATE, CLI_CODE FROM FACTDEV WHERE DF_NUM = :NUM "
        u"AND DF_TYPE = 'FA' AND CLI_CODE = :CLI"_s,
        {{u"NUM"_s, numFact}, {u"CLI"_s, cliCode}});
}

bool TMdDdePaiement::QrRechFactDDE(const QString &numFact)
{
    return lignesdp::factureDansUneDemande(m_data.db(), numFact);
}

bool TMdDdePaiement::QrRechFactureOuv(const QString &cliCode)
{
    return m_data.db()
        .selectOne(u"SELECT FIRST 1 F.DF_NUM FROM FACTDEV F WHERE F.CLI_CODE = :CLI AND F.DF_TYPE = 'FA' AND "
                   u"F.DF_REGLEE = 'F' AND F.DF_ANNULEE = 'F' AND NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT "
                   u"D WHERE D.CLI_CODE = F.CLI_CODE AND D.NUMFACTURECLIENT = F.DF_NUM)"_s,
                   {{u"CLI"_s, cliCode}})
        .has_value();
}

std::optional<db::Row> TMdDdePaiement::QrRechCliSAP(const QString &cliCode)
{
    return m_data.QrCliSAP(cliCode);
}

std::vector<db::Row> TMdDdePaiement::QrSAPDdePaiementRetour(const QString &numFact)
{
    return lignesdp::historique(m_data.db(), numFact);
}

std::pair<QDateTime, QDateTime> TMdDdePaiement::RechercheDateMinDateMax(const QString &numFact)
{
    db::Transaction tr(m_data.db());
    QDateTime min, max;
    db::Statement interventions =
        tr.prepare(u"SELECT MIN(DATE_PRESTA_DEBUT) AS DATE_MIN, MAX(DATE_PRESTA) AS DATE_MAX FROM "
                   u"INTERVENTIONS WHERE DF_NUM = :NUM AND DF_TYPE = :TYPE AND ART_CODE = :ART"_s);
    for (const db::Row &ligne :
         tr.select(u"SELECT DF_NUM, DF_TYPE, ART_CODE FROM LIGNE_DF WHERE DF_NUM = :NUM AND DF_TYPE = 'FA' "
                   u"ORDER BY DF_LIG"_s,
                   {{u"NUM"_s, numFact}})) {
        const auto agg = interventions.select({{u"NUM"_s, ligne.value(u"DF_NUM"_s)},
                                               {u"TYPE"_s, ligne.value(u"DF_TYPE"_s)},
                                               {u"ART"_s, ligne.value(u"ART_CODE"_s)}});
        if (agg.empty())
            continue;
        const QDateTime dMin = agg.front().dateTime(u"DATE_MIN"_s);
        const QDateTime dMax = agg.front().dateTime(u"DATE_MAX"_s);
        if (dMin.isValid() && (!min.isValid() || dMin < min))
            min = dMin;
        if (dMax.isValid() && (!max.isValid() || dMax > max))
            max = dMax;
    }
    return {min, max};
}

double TMdDdePaiement::CalculMontantFact(const QString &numFact, const QString &typeDF)
{
    return m_data.db()
        .executeProcedure(u"CALCUL_MONTANT_FACT"_s, {{u"DF_NUM"_s, numFact}, {u"DF_TYPE"_s, typeDF}})
        .number(u"MONTANT"_s);
}

double TMdDdePaiement::CalculMontantHT(const QString &numFact, const QString &typeDF)
{
    return m_data.db()
        .executeProcedure(u"CALCUL_MONTANT_HT"_s, {{u"DF_NUM"_s, numFact}, {u"DF_TYPE"_s, typeDF}})
        .number(u"MONTANT_HT"_s);
}

double TMdDdePaiement::RechercheAcompteVerse(const QString &numFact)
{
    return m_data.db().executeProcedure(u"MNT_REGLE_AFF"_s, {{u"NUM_FACT"_s, numFact}}).number(u"MONTANT"_s);
}

QDateTime TMdDdePaiement::RechercheDateAcompteVerse(const QString &numFact)
{
    const db::Row r =
        m_data.db().executeProcedure(u"SAP_RECH_DATE_ACOMPTE_VERSE"_s, {{u"NUM_FACT"_s, numFact}});
    return r.text(u"TROUVE"_s) == u"T"_s ? r.dateTime(u"DF_DATE_ACOMPTE_VERSE"_s) : QDateTime();
}

QString TMdDdePaiement::SpModifPossible(int id)
{
    return m_data.db()
        .executeProcedure(u"SAP_MAJ_RECH_ETAT_DDE"_s, {{u"IDDEMANDEPAIEMENT"_s, id}})
        .text(u"MODIF_POSSIBLE"_s);
}

void TMdDdePaiement::validerNumFact(CdsDdePaiement &cds, int n, const QString &valeur)
{
    if (valeur.isEmpty()) {
        cds.ligne(n).DF_NUM.clear();
        return;
    }
    const auto facture = QrRechFacture(valeur, cds.CLI_CODE);
    if (!facture) {
        MessageDlgErreur(ui(), demande::FactureIntrouvable.toString());
        throw SilentAbort{};
    }
    bool ailleurs = false;
    for (int k = 1; k <= demande::NbLignesMax; ++k)
        if (k != n && cds.ligne(k).DF_NUM.compare(facture->text(u"DF_NUM"_s), Qt::CaseInsensitive) == 0)
            ailleurs = true;
    if (ailleurs || QrRechFactDDE(valeur)) {
        MessageDlgErreur(ui(), demande::FactureDejaPresente.toString());
        throw SilentAbort{};
    }
    cds.ligne(n).DATE_FACT = facture->dateTime(u"DF_DATE"_s);
    completerLigne(cds, n, facture->text(u"DF_NUM"_s));
}

void TMdDdePaiement::completerLigne(CdsDdePaiement &cds, int n, const QString &numFact)
{
    if (const auto cli = QrRechCliSAP(cds.CLI_CODE)) {
        cds.NOMNAISSANCE = cli->text(u"NOMNAISSANCE"_s);
        cds.NOMUSAGE = cli->text(u"NOMUSAGE"_s);
        cds.PRENOMS = cli->text(u"PRENOMS"_s);
    }
    LigneDemande &l = cds.ligne(n);
    l.DF_NUM = numFact;
    std::tie(l.DATE_DEB_EMPLOI, l.DATE_FIN_EMPLOI) = RechercheDateMinDateMax(numFact);
    l.MONTANT_TTC = CalculMontantFact(numFact, u"FA"_s);
    l.ACPTE_VERSE = RechercheAcompteVerse(numFact);
    l.DATE_VERSEMENT_ACOMPTE = RechercheDateAcompteVerse(numFact);
}

// --- The list ---------------------------------------------------------------------------------------

std::vector<db::Row> TMdDdePaiement::lireListe(const FiltreDemandes &filtre, int debut, int nombre)
{
    // Fixed fragments only; what was typed travels as a parameter, so a quote is just a character.
    QStringList conditions;
    db::Params params;
    if (!filtre.client.trimmed().isEmpty()) {
        conditions << u"POSITION(UPPER(CAST(:CLIENT AS VARCHAR(100))) IN UPPER(D.IDCLIENT)) > 0"_s;
        params.insert(u"CLIENT"_s, filtre.client);
    }
    if (!filtre.nom.trimmed().isEmpty()) {
        conditions << u"POSITION(LOWER(CAST(:NOM AS VARCHAR(80))) IN LOWER(C.NOMUSAGE)) > 0"_s;
        params.insert(u"NOM"_s, filtre.nom);
    }
    if (!filtre.prenoms.trimmed().isEmpty()) {
        conditions << u"POSITION(LOWER(CAST(:PRENOMS AS VARCHAR(80))) IN LOWER(D.PRENOMS)) > 0"_s;
        params.insert(u"PRENOMS"_s, filtre.prenoms);
    }
    const QString where = conditions.isEmpty() ? QString() : u"WHERE "_s + conditions.join(u" AND "_s);
    QString page;
    if (nombre >= 0) {
        page += u"FIRST (:NOMBRE) "_s;
        params.insert(u"NOMBRE"_s, nombre);
    }
    if (debut > 0) {
        page += u"SKIP (:DEBUT) "_s;
        params.insert(u"DEBUT"_s, debut);
    }
    return m_data.db().select(kListe.arg(page, where), params);
}

std::vector<db::Row> TMdDdePaiement::lireListe(const std::vector<CleDemande> &cles)
{
    std::vector<db::Row> out;
    out.reserve(cles.size());
    db::Transaction tr(m_data.db());
    db::Statement ligne =
        tr.prepare(u"SELECT "_s + kColonnesListe + u"WHERE D.ID = :ID AND D.ORDER_ID = :ORDRE"_s);
    for (const auto &[id, ordre] : cles) {
        auto rows = ligne.select({{u"ID"_s, id}, {u"ORDRE"_s, ordre}});
        if (!rows.empty())
            out.push_back(std::move(rows.front()));
    }
    tr.commit();
    return out;
}

// --- IndexDemandes ------------------------------------------------------------------------------------

namespace {

enum ColonneDemande { DClient, DNom, DPrenoms, NbColonnesDemande };
// The sizes of the search's parameters (CAST ... AS VARCHAR(n)).
constexpr int kTaillesFiltre[NbColonnesDemande] = {100, 80, 80};

} // namespace

struct IndexDemandes::Impl
{
    explicit Impl(db::Database &database)
        : lecture(database,
                  u"SELECT D.ID, D.ORDER_ID, UPPER(D.IDCLIENT), LOWER(C.NOMUSAGE), LOWER(D.PRENOMS) "
                  u"FROM SAP_DDE_PAIEMENT D LEFT OUTER JOIN CLI_SAP C ON C.CLI_CODE = D.CLI_CODE "
                  u"ORDER BY D.ID, D.ORDER_ID"_s)
    {
    }

    db::SnapshotCursor lecture;
    std::vector<CleDemande> cles;
    ColonneTexte colonnes[NbColonnesDemande];
    // The engine's UPPER and LOWER of every character of Windows-1252: the search folds what was
    // typed on the server, so the same folding is applied to it here. Empty when not one to one.
    QHash<QChar, QChar> majuscule, minuscule;
};

IndexDemandes::IndexDemandes(db::Database &database) : d(std::make_unique<Impl>(database))
{
    db::Transaction tr(database);
    // One character at a time: the engine refuses to fold a character whose other case it cannot
    // write in Windows-1252 (µ), and a text holding it is left to the engine.
    db::Statement casse = tr.prepare(
        u"SELECT UPPER(CAST(:C AS VARCHAR(1))) AS MAJUSCULE, LOWER(CAST(:C AS VARCHAR(1))) AS MINUSCULE "
        u"FROM RDB$DATABASE"_s);
    for (int b = 1; b < 0x100; ++b) {
        const QString c = db::decodeWin1252(QByteArray(1, char(b)));
        if (c == QChar(0xFFFD))
            continue;
        try {
            const auto rows = casse.select({{u"C"_s, c}});
            const QString maj = rows.empty() ? QString() : rows.front().text(u"MAJUSCULE"_s);
            const QString min = rows.empty() ? QString() : rows.front().text(u"MINUSCULE"_s);
            if (maj.size() == 1 && min.size() == 1) {
                d->majuscule.insert(c[0], maj[0]);
                d->minuscule.insert(c[0], min[0]);
            }
        } catch (const db::DbError &) {
        }
    }
}

IndexDemandes::~IndexDemandes() = default;

bool IndexDemandes::lire(int nombre)
{
    if (d->lecture.atEnd())
        return true;
    for (const db::Row &row : d->lecture.fetch(nombre)) {
        d->cles.emplace_back(row.value(0).toInt(), row.value(1).toInt());
        for (int c = 0; c < NbColonnesDemande; ++c)
            d->colonnes[c].ajouter(row.value(2 + c));
    }
    if (!d->lecture.atEnd())
        return false;
    for (ColonneTexte &c : d->colonnes)
        c.finir();
    return true;
}

bool IndexDemandes::complet() const
{
    return d->lecture.atEnd();
}

int IndexDemandes::taille() const
{
    return int(d->cles.size());
}

std::optional<std::vector<CleDemande>> IndexDemandes::cles(const FiltreDemandes &filtre) const
{
    if (!complet() || d->majuscule.isEmpty())
        return std::nullopt;
    struct Filtre
    {
        int colonne;
        QString texte;
    };
    std::vector<Filtre> filtres;
    const auto ajouter = [&](const QString &texte, int colonne, const QHash<QChar, QChar> &casse) {
        if (texte.trimmed().isEmpty())
            return true;
        // Within these bounds the engine receives the very characters typed, one byte each, folds
        // them one by one and compares bytes: the same as comparing the folded texts here.
        if (texte.size() > kTaillesFiltre[colonne])
            return false;
        Filtre f{colonne, texte};
        for (QChar &c : f.texte) {
            const auto it = casse.constFind(c);
            if (it == casse.constEnd())
                return false;
            c = *it;
        }
        filtres.push_back(std::move(f));
        return true;
    };
    if (!ajouter(filtre.client, DClient, d->majuscule) || !ajouter(filtre.nom, DNom, d->minuscule) ||
        !ajouter(filtre.prenoms, DPrenoms, d->minuscule))
        return std::nullopt;
    std::vector<CleDemande> out;
    for (int i = 0; i < int(d->cles.size()); ++i) {
        bool garde = true;
        for (const Filtre &f : filtres)
            if (!d->colonnes[f.colonne].contient(i, f.texte)) {
                garde = false;
                break;
            }
        if (garde)
            out.push_back(d->cles[size_t(i)]);
    }
    return out;
}

void TMdDdePaiement::resynchroniserDates()
{
    // One block on the server, answering exactly as the row-by-row walk: the period is that of each
    // invoice line's interventions (matched by article code), a line whose first or last day is the
    // host's "no date" being passed over as the walk reads it; a missing invoice or period gives the
    // zero date. Only rows whose dates changed are written, so an opening with nothing to change
    // writes nothing. The rows below status 10 are reached through the status index (the rows sent
    // long ago are most of a history), and each is written where the cursor stands. No value comes
    // from outside: the block has no parameter.
    db::Transaction tr(m_data.db());
    tr.executeRaw(
        u"EXECUTE BLOCK AS "
        u"DECLARE ZERO TIMESTAMP = '1899-12-30 00:00:00'; DECLARE JOUR_ZERO DATE = '1899-12-30'; "
        u"DECLARE NUM VARCHAR(15); DECLARE CLI VARCHAR(7); DECLARE ART VARCHAR(15); "
        u"DECLARE ANC_FACT TIMESTAMP; DECLARE ANC_DEB TIMESTAMP; DECLARE ANC_FIN TIMESTAMP; "
        u"DECLARE FACT TIMESTAMP; DECLARE DEB TIMESTAMP; DECLARE FIN TIMESTAMP; "
        u"DECLARE L_DEB TIMESTAMP; DECLARE L_FIN TIMESTAMP; "
        u"BEGIN "
        u"  FOR SELECT D.NUMFACTURECLIENT, D.CLI_CODE, D.DATEFACTURE, D.DATEDEBUTEMPLOI, D.DATEFINEMPLOI "
        u"      FROM SAP_DDE_PAIEMENT D WHERE (D.STATUTDEMANDE < 10 OR D.STATUTDEMANDE IS NULL) "
        u"      AND COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') = '' "
        u"      AND D.LIBSTATUTDEMANDE IS DISTINCT FROM 'Envoi en cours' "
        u"      INTO :NUM, :CLI, :ANC_FACT, :ANC_DEB, :ANC_FIN AS CURSOR LIGNE DO "
        u"  BEGIN "
        u"    NUM = COALESCE(NUM, ''); CLI = COALESCE(CLI, ''); "
        u"    FACT = NULL; DEB = NULL; FIN = NULL; "
        u"    SELECT F.DF_DATE FROM FACTDEV F WHERE F.DF_NUM = :NUM AND F.DF_TYPE = 'FA' AND F.CLI_CODE = "
        u":CLI "
        u"      INTO :FACT; "
        u"    FOR SELECT L.ART_CODE FROM LIGNE_DF L WHERE L.DF_NUM = :NUM AND L.DF_TYPE = 'FA' INTO :ART DO "
        u"    BEGIN "
        u"      SELECT MIN(I.DATE_PRESTA_DEBUT), MAX(I.DATE_PRESTA) FROM INTERVENTIONS I WHERE I.DF_NUM = "
        u":NUM "
        u"        AND I.DF_TYPE = 'FA' AND I.ART_CODE = :ART INTO :L_DEB, :L_FIN; "
        u"      IF (L_DEB IS NOT NULL AND CAST(L_DEB AS DATE) <> JOUR_ZERO AND (DEB IS NULL OR L_DEB < DEB)) "
        u"        THEN DEB = L_DEB; "
        u"      IF (L_FIN IS NOT NULL AND CAST(L_FIN AS DATE) <> JOUR_ZERO AND (FIN IS NULL OR L_FIN > FIN)) "
        u"        THEN FIN = L_FIN; "
        u"    END "
        u"    IF (FACT IS NULL OR CAST(FACT AS DATE) = JOUR_ZERO) THEN FACT = ZERO; "
        u"    DEB = COALESCE(DEB, ZERO); FIN = COALESCE(FIN, ZERO); "
        u"    IF (FACT IS DISTINCT FROM ANC_FACT OR DEB IS DISTINCT FROM ANC_DEB OR FIN IS DISTINCT FROM "
        u"        ANC_FIN) THEN "
        u"      UPDATE SAP_DDE_PAIEMENT SET DATEFACTURE = :FACT, DATEDEBUTEMPLOI = :DEB, DATEFINEMPLOI = "
        u":FIN "
        u"        WHERE CURRENT OF LIGNE; "
        u"  END "
        u"END"_s);
    tr.commit();
}

// --- Writes -----------------------------------------------------------------------------------------

int TMdDdePaiement::nouvelIdDemande()
{
    return m_data.db().executeProcedure(u"ID_SAP_DDE_PAIEMENT"_s).integer(u"X"_s);
}

QString TMdDdePaiement::SpSuppDdePaiement(int id, const QString &refusUrssaf)
{
    return lignesdp::supprimerDemande(m_data.db(), id, refusUrssaf);
}

bool TMdDdePaiement::reparerIdentifiant(int id, int ordre, const QString &numFact, const QString &identifiant)
{
    return lignesdp::reparerIdentifiant(m_data.db(), id, ordre, numFact, identifiant);
}

void TMdDdePaiement::inserer(db::Transaction &tr, const QString &table, const db::Params &row)
{
    const QStringList columns = row.keys();
    QStringList names;
    for (const QString &c : columns)
        names << u':' + c;
    tr.execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, columns.join(u", "_s), names.join(u", "_s)),
               row);
}

db::Params TMdDdePaiement::ligneDemande(const CdsDdePaiement &cds, const db::Row &cliSap, int idDemande,
                                        int n) const
{
    const LigneDemande &l = cds.ligne(n);
    return {
        {u"ID"_s, idDemande},
        {u"ORDER_ID"_s, n},
        {u"IDTIERSFACTURATION"_s, u"Velora"_s},
        {u"IDCLIENT"_s, cliSap.has(u"ID_CLIENT_URSSAF"_s) ? cliSap.text(u"ID_CLIENT_URSSAF"_s) : QString()},
        {u"CLI_CODE"_s, cds.CLI_CODE},
        {u"DATENAISSANCECLIENT"_s,
         dateRequise(cliSap.has(u"DATENAISSANCE"_s) ? cliSap.dateTime(u"DATENAISSANCE"_s) : QDateTime())},
        {u"NUMFACTURECLIENT"_s, l.DF_NUM},
        {u"DATEFACTURE"_s, dateRequise(l.DATE_FACT)},
        {u"DATEDEBUTEMPLOI"_s, dateRequise(l.DATE_DEB_EMPLOI)},
        {u"DATEFINEMPLOI"_s, dateRequise(l.DATE_FIN_EMPLOI)},
        {u"MNTACOMPTE"_s, l.ACPTE_VERSE},
        {u"DATEVERSEMENTACOMPTE"_s, dateOuNull(l.DATE_VERSEMENT_ACOMPTE)},
        {u"MNTFACTURETTC"_s, l.MONTANT_TTC},
        {u"MNTFACTUREHT"_s, l.MONTANT_TTC},
        {u"DATE_ENVOI_DEMANDE"_s, QVariant()},
        {u"IDDEMANDEPAIEMENT"_s, QString()},
        {u"NOMNAISSANCE"_s,
         cliSap.has(u"NOMNAISSANCE"_s) ? cliSap.text(u"NOMNAISSANCE"_s).left(kTailleNom) : QString()},
        {u"PRENOMS"_s, cliSap.has(u"PRENOMS"_s) ? cliSap.text(u"PRENOMS"_s).left(kTailleNom) : QString()},
        {u"STATUTDEMANDE"_s, 1},
        {u"LIBSTATUTDEMANDE"_s, demande::Creation.toString()}};
}

void TMdDdePaiement::ecrireDetail(db::Transaction &tr, const QString &numFact, int idDemande, int n,
                                  const QString &numeroSAP, int decimalesUnitaire)
{
    const auto facture = tr.selectOne(
        u"SELECT DF_TYPE_REMISE, DF_REMISE FROM FACTDEV WHERE DF_NUM = :NUM AND DF_TYPE = 'FA'"_s,
        {{u"NUM"_s, numFact}});
    const QString typeRemise = facture ? facture->text(u"DF_TYPE_REMISE"_s) : QString();
    const double remise = facture ? facture->number(u"DF_REMISE"_s) : 0;
    const double taux =
        tauxRemiseGlobale(typeRemise, remise, typeRemise == u"M"_s ? CalculMontantHT(numFact, u"FA"_s) : 0);
    int compteur = 1;
    for (const db::Row &l : tr.select(u"SELECT * FROM LIGNE_DF WHERE DF_NUM = :NUM AND DF_TYPE = 'FA' ORDER "
                                      u"BY DF_LIG"_s,
                                      {{u"NUM"_s, numFact}})) {
        const double qte = l.number(u"ART_QTE"_s);
        const CalculLigneDF c = calculLigneDF(taux, l.text(u"DF_TYPE_REMISE"_s), l.number(u"DF_REMISE"_s),
                                              l.number(u"ART_PU"_s), qte, l.number(u"DF_MNT_LIG"_s));
        const double montant = c.DF_MNT_HT_REMISE.value_or(0);
        inserer(tr, u"SAP_DDE_PAIEMENT_DETAIL_2"_s,
                {{u"ID"_s, idDemande},
                 {u"ORDER_ID"_s, n},
                 {u"ORDER_ID_DETAIL"_s, compteur++},
                 {u"CODE_ACTIVITE"_s, l.text(u"CODE_ACTIVITE"_s).left(kTailleActivite)},
                 {u"CODE_NATURE"_s, l.value(u"CODE_NATURE"_s)},
                 {u"QUANTITE"_s, qte},
                 {u"UNITE"_s, l.text(u"UNITE"_s).left(kTailleUnite)},
                 {u"MNTUNITAIRETTC"_s, montantUnitaire(decimalesUnitaire, montant, qte)},
                 {u"MNTPRESTATIONTTC"_s, arrondi(2, montant)},
                 {u"MNTPRESTATIONHT"_s, arrondi(2, montant)},
                 {u"MNTPRESTATIONTVA"_s, 0.0},
                 {u"COMPLEMENT1"_s, l.text(u"ART_LIBCOURT"_s).left(kTailleComplement)},
                 {u"COMPLEMENT2"_s, numeroSAP.left(kTailleComplement)}});
    }
}

// The line checks ran before the save, maybe while another workstation or process saved a request
// with the same invoice. Locking the invoice row makes the two saves take turns (the later one waits,
// or is told the row is being changed); the check made after the lock sees what the other committed.
void TMdDdePaiement::reserverFacture(db::Transaction &tr, const QString &numFact, const QString &cliCode,
                                     int idDemande)
{
    tr.select(u"SELECT DF_NUM FROM FACTDEV WHERE DF_NUM = :NUM AND CLI_CODE = :CLI WITH LOCK"_s,
              {{u"NUM"_s, numFact}, {u"CLI"_s, cliCode}});
    if (lignesdp::dansUneAutreDemande(tr, numFact, cliCode, idDemande))
        throw Error(u"La facture N° %1 vient d'être intégrée à une autre demande de paiement : retirez-la de "
                    u"cette demande, puis enregistrez de nouveau."_s.arg(numFact));
}

int TMdDdePaiement::EnregistrerDemande(const CdsDdePaiement &cds, int idDemande, const QString &numeroSAP,
                                       bool remplacer)
{
    const db::Row cliSap = QrRechCliSAP(cds.CLI_CODE).value_or(db::Row());
    db::Transaction tr(m_data.db());

    // Rows already in URSSAF's system, by invoice number, with their detail rows: they are written
    // again with what URSSAF knows of them, never as new unsent rows.
    std::set<QString> numeros;
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        const QString num = cds.ligne(n).DF_NUM.toUpper();
        if (!num.isEmpty() && !numeros.insert(num).second)
            throw Error(demande::FactureDejaPresente.toString() + u" : N° "_s + cds.ligne(n).DF_NUM);
    }
    std::map<QString, db::Row> acceptees;
    std::map<QString, std::vector<db::Row>> detailsAcceptees;
    if (remplacer) {
        lignesdp::verifierModifiable(tr, idDemande);
        for (const db::Row &r : lignesdp::lignes(tr, idDemande)) {
            if (!lignesdp::figee(r))
                continue;
            const QString num = r.text(u"NUMFACTURECLIENT"_s);
            acceptees.emplace(num, r);
            detailsAcceptees[num] = tr.select(
                u"SELECT * FROM SAP_DDE_PAIEMENT_DETAIL_2 WHERE ID = :ID AND ORDER_ID = :O ORDER BY "
                u"ORDER_ID_DETAIL"_s,
                {{u"ID"_s, idDemande}, {u"O"_s, r.value(u"ORDER_ID"_s)}});
        }
        tr.executeProcedure(u"SAP_SUPP_DDE_PAIEMENT"_s, {{u"IDENTIFIANT"_s, idDemande}});
    }

    int dernier = 0;
    std::set<int> ordres;
    std::set<QString> ecrites;
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        const LigneDemande &l = cds.ligne(n);
        if (l.DF_NUM.isEmpty())
            continue;
        if (!acceptees.count(l.DF_NUM))
            reserverFacture(tr, l.DF_NUM, cds.CLI_CODE, idDemande);
        db::Params row = ligneDemande(cds, cliSap, idDemande, n);
        if (const auto it = acceptees.find(l.DF_NUM); it != acceptees.end()) {
            for (const QString &c : kColonnesUrssaf)
                row.insert(c, it->second.value(c));
            ecrites.insert(l.DF_NUM);
        }
        inserer(tr, u"SAP_DDE_PAIEMENT"_s, row);
        ecrireDetail(tr, l.DF_NUM, idDemande, n, numeroSAP, 3);
        ordres.insert(n);
        dernier = n;
    }

    // An accepted invoice no longer on any line is kept as it was, at its own line when still free.
    for (const auto &[num, stored] : acceptees) {
        if (ecrites.count(num))
            continue;
        int ordre = stored.integer(u"ORDER_ID"_s);
        for (int libre = 1; ordres.count(ordre); ++libre)
            ordre = libre;
        db::Params row = valeurs(stored);
        row.remove(u"NOMUSAGE"_s);
        row.insert(u"ORDER_ID"_s, ordre);
        inserer(tr, u"SAP_DDE_PAIEMENT"_s, row);
        for (const db::Row &d : detailsAcceptees[num]) {
            db::Params detail = valeurs(d);
            detail.insert(u"ORDER_ID"_s, ordre);
            inserer(tr, u"SAP_DDE_PAIEMENT_DETAIL_2"_s, detail);
        }
        ordres.insert(ordre);
    }
    tr.commit();
    return dernier;
}

int TMdDdePaiement::recalculerDemande(CdsDdePaiement &cds, int idDemande, const QString &numeroSAP)
{
    const db::Row cliSap = QrRechCliSAP(cds.CLI_CODE).value_or(db::Row());
    // The buffer follows the invoices first; the stored rows change only if the whole write succeeds.
    std::vector<int> lignes;
    std::set<int> occupees;
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        LigneDemande &l = cds.ligne(n);
        if (l.DF_NUM.isEmpty())
            continue;
        occupees.insert(n);
        if (l.FIGEE || l.CODE_STATUT >= 10)
            continue;
        std::tie(l.DATE_DEB_EMPLOI, l.DATE_FIN_EMPLOI) = RechercheDateMinDateMax(l.DF_NUM);
        const auto facture = QrRechFacture(l.DF_NUM, cds.CLI_CODE);
        l.DATE_FACT = facture ? facture->dateTime(u"DF_DATE"_s) : QDateTime();
        l.MONTANT_TTC = CalculMontantFact(l.DF_NUM, u"FA"_s);
        lignes.push_back(n);
    }

    db::Transaction tr(m_data.db());
    lignesdp::verifierModifiable(tr, idDemande);
    std::map<int, db::Row> stockees;
    for (db::Row &r : lignesdp::lignes(tr, idDemande))
        stockees.emplace(r.integer(u"ORDER_ID"_s), std::move(r));
    for (int n : occupees) {
        const LigneDemande &l = cds.ligne(n);
        const auto stored = stockees.find(n);
        // A row with URSSAF stays as it is; on the line of another invoice, the editor moved it, and
        // rewriting that line would lose its identifier.
        if (stored != stockees.end() && lignesdp::figee(stored->second)) {
            const QString num = stored->second.text(u"NUMFACTURECLIENT"_s);
            if (num != l.DF_NUM)
                throw Error(demande::LigneDeplacee.arg(num));
            continue;
        }
        if (l.FIGEE || l.CODE_STATUT >= 10)
            throw Error(demande::LigneDeplacee.arg(l.DF_NUM));
        tr.executeProcedure(u"SAP_SUPP_DDE_PAIEMENT_FACT"_s,
                            {{u"IDENTIFIANT"_s, idDemande}, {u"ORDER_ID"_s, n}});
        db::Params row = ligneDemande(cds, cliSap, idDemande, n);
        // The deposit is read again; the buffer keeps what it showed.
        row.insert(u"MNTACOMPTE"_s, RechercheAcompteVerse(l.DF_NUM));
        row.insert(u"DATEVERSEMENTACOMPTE"_s, dateOuNull(RechercheDateAcompteVerse(l.DF_NUM)));
        inserer(tr, u"SAP_DDE_PAIEMENT"_s, row);
        ecrireDetail(tr, l.DF_NUM, idDemande, n, numeroSAP, 2);
    }
    // The lines the editor emptied (a line removed moves the next ones up) leave no stored row behind.
    lignesdp::supprimerLignesLibres(tr, idDemande, occupees);
    tr.commit();
    return int(lignes.size());
}

} // namespace velora
