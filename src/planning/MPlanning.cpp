/*
 * Planning model. It loads the whole PLANNING table into memory as RendezVous rows and expands
 * them into dated occurrences for a shown period. It lays out each day's items and writes
 * creations, moves, exclusions and deletions back through CachedTable transactions. The in-memory
 * list changes only after applyUpdates has returned. Free functions hold the pure rules: address
 * lines, default subject, client notes, tariff parsing and the service search. EditeurRendezVous
 * holds the editor's state and turns it back into a RendezVous with its recurrence text. A
 * recurring series is changed either whole, or by excluding one occurrence and inserting a
 * standalone copy of it.
 */
#include "planning/MPlanning.h"

#include "base/Error.h"
#include "base/UStdCom1.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "data/CachedTable.h"
#include "data/MBaseFactDev.h"

#include <QLocale>
#include <QStringList>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString kSelectPlanning = u"SELECT * FROM PLANNING"_s;
const QString kSelectIntervenants =
    u"SELECT INT_CODE, COALESCE(INT_PRENOM, '') || ' - ' || COALESCE(INT_NOM, '') AS PRENOM_NOM "
    u"FROM INTERVENANT ORDER BY INT_CODE"_s;
const QString kRechArticle = u"SELECT ART_CODE, ART_LIBCOURT FROM ARTICLES WHERE ART_CODE = :ART_CODE"_s;
const QString kRechTypeVoie = u"SELECT LIBELLE FROM SAP_REF_CODE_VOIES WHERE CODE = :CODE"_s;
const QString kCliAdrSiege = u"SELECT * FROM CLI_ADR_SIEGE WHERE CLI_CODE = :CLI_CODE"_s;

const QString kQuestionSimple = u"Voulez-vous supprimer ce rendez-vous du planning ?"_s;
const QString kQuestionSerie = u"Voulez-vous supprimer la série ou seulement ce rendez-vous ?"_s;
const QString kQuestionModifier = u"Modifier la série ou seulement ce rendez-vous ?"_s;
const QString kMsgOccurrenceInconnue =
    u"Ce rendez-vous n'est plus dans le planning : fermez le planning, rouvrez-le et recommencez."_s;

// Parameters for a full PLANNING row, used for both insert and update; a missing tariff is written
// as a null QVariant.
db::Params colonnes(const RendezVous &r)
{
    return {{u"KEY_FIELD"_s, r.KEY_FIELD},
            {u"STARTTIME"_s, r.STARTTIME},
            {u"ENDTIME"_s, r.ENDTIME},
            {u"ART_CODE"_s, r.ART_CODE},
            {u"ART_TARIF"_s, r.ART_TARIF ? QVariant(*r.ART_TARIF) : QVariant()},
            {u"INT_CODE"_s, r.INT_CODE},
            {u"CLI_CODE"_s, r.CLI_CODE},
            {u"SUBJECT"_s, r.SUBJECT},
            {u"NOTES"_s, r.NOTES},
            {u"RECURRENCY"_s, r.RECURRENCY}};
}

// Each part is trimmed and empty ones are dropped before joining with single spaces, e.g. {" 3 rue
// ", "", "Bât B"} gives "3 rue Bât B".
QString joindre(const QStringList &parties)
{
    QStringList presentes;
    for (const QString &p : parties)
        if (!p.trimmed().isEmpty())
            presentes << p.trimmed();
    return presentes.join(u' ');
}

QString obligatoire(const QString &libelle)
{
    QString message = TexteChampObligatoire.toString();
    // Every "%s" in the shared required-field text is replaced by the label wrapped in bold
    // markup.
    message.replace(u"%s"_s, u"<B>"_s + libelle + u"</B>"_s);
    return message;
}

} // namespace

// --- Pure rules ----------------------------------------------------------------------------------

LignesAdresse lignesAdresse(const std::optional<AdresseSAP> &sap, const std::optional<AdresseSiege> &siege)
{
    // A SAP address wins whenever present; the head-office address is used only without one; with
    // neither, both lines are empty.
    if (sap) {
        QStringList parties;
        // Number and letter are joined without a space, e.g. "12" and " B" give "12B".
        const QString numero = sap->numero.trimmed() + sap->lettre.trimmed();
        if (!numero.isEmpty())
            parties << numero;
        // The street type counts as soon as it has a code, even when its label is unknown.
        if (!sap->codeTypeVoie.trimmed().isEmpty())
            parties << sap->libelleTypeVoie.trimmed();
        for (const QString &p : {sap->libelleVoie, sap->complement})
            if (!p.trimmed().isEmpty())
                parties << p.trimmed();
        // The second line joins postal code and commune untrimmed with one space, so two empty
        // values still give a single space.
        return {parties.join(u' '), sap->codePostal + u' ' + sap->commune};
    }
    if (siege) {
        QString ligne1 = joindre({siege->adr1, siege->adr2, siege->lieuDit});
        const QString bp = siege->bp.trimmed();
        if (!bp.isEmpty()) {
            // With no street line the box number stands alone; otherwise it is appended after a
            // label whose capitalisation depends on whether adr1 is blank.
            if (ligne1.isEmpty())
                ligne1 = bp;
            else
                ligne1 +=
                    (siege->adr1.trimmed().isEmpty() ? u" Boite Postale : "_s : u" Boite postale : "_s) + bp;
        }
        return {ligne1, siege->cp + u' ' + siege->ville};
    }
    return {};
}

QString sujetParDefaut(const QString &artLibCourt)
{
    // Keeps at most the first 40 characters of the article's short label.
    return artLibCourt.left(40);
}

QString notesClient(const QString &prenoms, const QString &nomUsage, const QString &portable,
                    const QString &mail)
{
    // The four parts are joined by single spaces even when empty, so a client with no data gives
    // three spaces; the result is cut to 200 characters.
    const QString notes = prenoms + u' ' + nomUsage + u' ' + portable + u' ' + mail;
    return notes.left(200);
}

std::optional<double> lireTarif(const QString &texte)
{
    QString t = texte.trimmed();
    // Euro signs, ordinary spaces and non-breaking spaces are removed and the comma becomes a dot,
    // e.g. "28,50 €" becomes "28.50" and reads as 28.5.
    t.remove(u'€');
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A text that does not read as a number gives no tariff.
    return ok && !t.isEmpty() ? std::optional<double>(v) : std::nullopt;
}

std::vector<LignePrestation> RecherchePrestations(db::Database &database, const FiltrePrestation &filtre)
{
    // Fixed fragments only; CONTAINING matches the typed text literally, letter case ignored.
    QString sql =
        u"SELECT A.ART_CODE, A.ART_LIBCOURT, A.INT_CODE, T.ART_TAR_LIB, T.ART_PRIX_BRUT, T.ART_TAR_ID "
        u"FROM ARTICLES A LEFT JOIN ART_TARIF T ON T.ART_CODE = A.ART_CODE WHERE 1 = 1"_s;
    db::Params params;
    // Tous adds no condition; Actifs matches ACTIF = 'T' and the remaining state matches 'F'.
    if (filtre.etat != FiltrePrestation::Tous) {
        sql += u" AND A.ACTIF = :ACTIF"_s;
        params.insert(u"ACTIF"_s, filtre.etat == FiltrePrestation::Actifs ? u"T"_s : u"F"_s);
    }
    if (!filtre.code.isEmpty()) {
        sql += u" AND A.ART_CODE CONTAINING :CODE"_s;
        params.insert(u"CODE"_s, filtre.code);
    }
    if (!filtre.libelle.isEmpty()) {
        sql += u" AND A.ART_LIBCOURT CONTAINING :LIBELLE"_s;
        params.insert(u"LIBELLE"_s, filtre.libelle);
    }
    // The LEFT JOIN keeps an article without tariffs as one row with null price and id; the
    // ordering keeps each article's tariffs together in id order.
    sql += u" ORDER BY A.ART_CODE, T.ART_TAR_ID"_s;
    std::vector<LignePrestation> lignes;
    for (const db::Row &r : database.select(sql, params)) {
        LignePrestation l;
        l.ART_CODE = r.text(u"ART_CODE"_s);
        l.ART_LIBCOURT = r.text(u"ART_LIBCOURT"_s);
        l.INT_CODE = r.text(u"INT_CODE"_s);
        l.ART_TAR_LIB = r.text(u"ART_TAR_LIB"_s);
        // Null price or tariff id leave the optional fields empty instead of zero.
        if (!r.isNull(u"ART_PRIX_BRUT"_s))
            l.ART_PRIX_BRUT = r.number(u"ART_PRIX_BRUT"_s);
        if (!r.isNull(u"ART_TAR_ID"_s))
            l.ART_TAR_ID = r.integer(u"ART_TAR_ID"_s);
        lignes.push_back(std::move(l));
    }
    return lignes;
}

// --- TMdPlanning ---------------------------------------------------------------------------------

TMdPlanning::TMdPlanning(TMdBaseFactDev &data, UserInterfacePort &ui) : m_data(data), m_ui(ui) {}

// The rows are read into a local list and swapped in at the end, so a failing read leaves the
// previous list in place.
void TMdPlanning::open()
{
    std::vector<RendezVous> rows;
    for (const db::Row &r : m_data.db().select(kSelectPlanning)) {
        RendezVous v;
        v.KEY_FIELD = r.text(u"KEY_FIELD"_s);
        v.STARTTIME = r.dateTime(u"STARTTIME"_s);
        v.ENDTIME = r.dateTime(u"ENDTIME"_s);
        v.ART_CODE = r.text(u"ART_CODE"_s);
        if (!r.isNull(u"ART_TARIF"_s))
            v.ART_TARIF = r.number(u"ART_TARIF"_s);
        v.INT_CODE = r.text(u"INT_CODE"_s);
        v.CLI_CODE = r.text(u"CLI_CODE"_s);
        v.SUBJECT = r.text(u"SUBJECT"_s);
        v.NOTES = r.text(u"NOTES"_s);
        v.RECURRENCY = r.text(u"RECURRENCY"_s);
        rows.push_back(std::move(v));
    }
    m_rows = std::move(rows);
}

// Linear search returning the first row with that key, or -1.
int TMdPlanning::indexOf(const QString &key) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].KEY_FIELD == key)
            return int(i);
    return -1;
}

const RendezVous *TMdPlanning::trouver(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_rows[size_t(i)];
}

// Each row cut short is reported at most once for the life of the model, keyed on KEY_FIELD in
// m_coupesSignales.
std::vector<ItemPlanning> TMdPlanning::items(const QDateTime &de, const QDateTime &a) const
{
    std::vector<int> coupees;
    std::vector<ItemPlanning> liste = itemsPlanningCoupes(m_rows, de, a, &coupees);
    for (const int i : coupees) {
        const RendezVous &r = m_rows[size_t(i)];
        if (m_coupesSignales.contains(r.KEY_FIELD))
            continue;
        m_coupesSignales.insert(r.KEY_FIELD);
        MessageDlgInfo(
            m_ui, u"Le rendez-vous « %1 » se répète plus souvent que le planning ne sait l'écrire : "
                  u"seules ses %2 premières occurrences de la période sont montrées. Modifiez sa "
                  u"récurrence pour le voir en entier."_s.arg(r.SUBJECT,
                                                              QLocale().toString(MaxOccurrencesParPeriode)));
    }
    return liste;
}

std::vector<ItemPlanning> itemsPlanning(const std::vector<RendezVous> &rows, const QDateTime &de,
                                        const QDateTime &a)
{
    return itemsPlanningCoupes(rows, de, a, nullptr);
}

std::vector<ItemPlanning> itemsPlanningCoupes(const std::vector<RendezVous> &rows, const QDateTime &de,
                                              const QDateTime &a, std::vector<int> *coupees)
{
    // Wall-clock keys: comparing local date-times asks the time zone each time, which a week of
    // thousands of appointments cannot afford.
    const auto cle = [](const QDateTime &dt) {
        // The key counts seconds since Julian day zero of the wall-clock date and time, ignoring
        // any zone offset: two hours after midnight adds 7200 to the day's multiple of 86400.
        return dt.date().toJulianDay() * 86400 + dt.time().msecsSinceStartOfDay() / 1000;
    };
    const qint64 cleDe = cle(de);
    const qint64 cleA = cle(a);
    std::vector<std::pair<qint64, ItemPlanning>> liste;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RendezVous &r = rows[i];
        // Most appointments are single ones far from the period: no rule to read for them.
        if (r.RECURRENCY.isEmpty() && (cle(r.STARTTIME) >= cleA || cle(r.ENDTIME) < cleDe))
            continue;
        bool coupee = false;
        // occurrences sets coupee when it has stopped early for this period; the row index is then
        // reported to the caller.
        for (const Occurrence &o : occurrences({r.STARTTIME, r.ENDTIME, r.RECURRENCY}, de, a, &coupee))
            liste.push_back({cle(o.debut), {int(i), o.debut, o.fin}});
        if (coupee && coupees)
            coupees->push_back(int(i));
    }
    // The stable sort keeps row order for items starting in the same second.
    std::stable_sort(liste.begin(), liste.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    std::vector<ItemPlanning> items;
    items.reserve(liste.size());
    for (auto &[k, item] : liste)
        items.push_back(std::move(item));
    return items;
}

std::pair<int, int> minutesDansLeJour(const ItemPlanning &item)
{
    // Minutes since midnight of the start day; e.g. 09:30 gives 570.
    const int debut = item.debut.time().msecsSinceStartOfDay() / 60000;
    const qint64 jours = item.debut.date().daysTo(item.fin.date());
    const qint64 fin = jours * 1440 + item.fin.time().msecsSinceStartOfDay() / 60000;
    // The end is counted from the start day's midnight and clamped between the start and 1440:
    // 22:00 to 01:00 the next day gives 1320 to 1500, clamped to 1440.
    return {debut, int(std::clamp<qint64>(fin, debut, 1440))};
}

std::vector<Placement> disposerJours(const std::vector<ItemPlanning> &items)
{
    // Each day's run is laid out on its own and copied back at the same positions, so resultat[i]
    // always belongs to items[i].
    std::vector<Placement> resultat(items.size());
    // Items come in start order: each day's items follow each other.
    size_t premier = 0;
    while (premier < items.size()) {
        size_t dernier = premier;
        const QDate jour = items[premier].debut.date();
        std::vector<Intervalle> jourItems;
        while (dernier < items.size() && items[dernier].debut.date() == jour) {
            const auto [d, f] = minutesDansLeJour(items[dernier]);
            jourItems.push_back({d, f});
            ++dernier;
        }
        const std::vector<Placement> p = disposer(jourItems, 15);
        std::copy(p.begin(), p.end(), resultat.begin() + qsizetype(premier));
        premier = dernier;
    }
    return resultat;
}

void TMdPlanning::appliquer(const RendezVous &row, bool nouveau)
{
    // A CachedTable keyed on KEY_FIELD; memory is updated only once applyUpdates has returned.
    CachedTable table(u"PLANNING"_s, {u"KEY_FIELD"_s});
    if (nouveau)
        table.insert(colonnes(row));
    else
        table.update({{u"KEY_FIELD"_s, row.KEY_FIELD}}, colonnes(row));
    table.applyUpdates(m_data.db()); // one transaction; rolled back and thrown on failure
    const int i = indexOf(row.KEY_FIELD);
    // A row not yet in memory is appended; an existing one is replaced in place.
    if (i < 0)
        m_rows.push_back(row);
    else
        m_rows[size_t(i)] = row;
}

void TMdPlanning::enregistrer(RendezVous row)
{
    // completer gives an empty key a fresh value first, so a row without a key is always inserted.
    completer(row);
    appliquer(row, indexOf(row.KEY_FIELD) < 0);
}

void TMdPlanning::completer(RendezVous &row)
{
    // New keys are brace-wrapped, upper-case UUID texts.
    if (row.KEY_FIELD.isEmpty())
        row.KEY_FIELD = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    if (row.SUBJECT.isEmpty())
        row.SUBJECT = sujetParDefaut(libelleArticle(row.ART_CODE));
    // The subject is cut to 200 characters whether it was typed or derived from the article.
    row.SUBJECT = row.SUBJECT.left(200);
    const std::optional<db::Row> sap = QrCliSAP(row.CLI_CODE);
    const auto champ = [&sap](const QString &c) { return sap ? sap->text(c) : QString(); };
    // NOTES is always rebuilt from the client's SAP record, overwriting what the row carried.
    row.NOTES = notesClient(champ(u"PRENOMS"_s), champ(u"NOMUSAGE"_s), champ(u"TELEPHONEPORTABLE"_s),
                            champ(u"ADRESSEMAIL"_s));
}

void TMdPlanning::supprimer(const QString &key)
{
    CachedTable table(u"PLANNING"_s, {u"KEY_FIELD"_s});
    // The in-memory row is dropped only after the delete succeeded, and only when it was found.
    table.remove({{u"KEY_FIELD"_s, key}});
    table.applyUpdates(m_data.db());
    const int i = indexOf(key);
    if (i >= 0)
        m_rows.erase(m_rows.begin() + i);
}

// The series is expanded over the calendar day of debut alone, and the occurrence starting exactly
// at debut is returned; an unknown key, an invalid debut or no match give none.
std::optional<Occurrence> TMdPlanning::occurrenceAffichee(const QString &key, const QDateTime &debut) const
{
    const RendezVous *r = trouver(key);
    if (!r || !debut.isValid())
        return std::nullopt;
    for (const Occurrence &o : occurrences({r->STARTTIME, r->ENDTIME, r->RECURRENCY},
                                           debut.date().startOfDay(), debut.date().addDays(1).startOfDay()))
        if (o.debut == debut)
            return o;
    return std::nullopt;
}

QString TMdPlanning::avecExclusion(const RendezVous &serie, const QDateTime &debut,
                                   const QDateTime &fin) const
{
    // The exclusion names the occurrence as the rule does, even one shown moved out of a summer-time gap.
    if (const std::optional<Occurrence> o = occurrenceAffichee(serie.KEY_FIELD, debut))
        return ajouterExclusion(serie.RECURRENCY, *o);
    // With no matching occurrence, an invalid start cannot name one and raises the error;
    // otherwise the given times are written as the exclusion.
    if (!debut.isValid())
        throw Error(kMsgOccurrenceInconnue);
    return ajouterExclusion(serie.RECURRENCY, debut, fin);
}

void TMdPlanning::exclureOccurrence(const QString &key, const QDateTime &debut, const QDateTime &fin)
{
    const RendezVous *r = trouver(key);
    // An unknown key is ignored without a message.
    if (!r)
        return;
    RendezVous row = *r;
    row.RECURRENCY = avecExclusion(row, debut, fin);
    appliquer(row, false);
}

TMdPlanning::Portee TMdPlanning::porteeModification(const QString &key)
{
    const RendezVous *r = trouver(key);
    // A single or unknown appointment counts as the whole series without asking; for a series, a
    // true answer means Serie.
    if (!r || !r->recurrent())
        return Portee::Serie;
    return MessageDlgInfoAsk(m_ui, kQuestionModifier, {}, u"Toute la série"_s, u"Le rendez-vous"_s)
               ? Portee::Serie
               : Portee::Occurrence;
}

RendezVous TMdPlanning::rendezVousDeLOccurrence(const QString &key, const QDateTime &debut,
                                                const QDateTime &fin) const
{
    const RendezVous *r = trouver(key);
    if (!r)
        return {};
    RendezVous seul = *r;
    // The copy loses its key and rule, so saving it creates a new single appointment.
    seul.KEY_FIELD.clear();
    seul.RECURRENCY.clear();
    seul.STARTTIME = debut;
    seul.ENDTIME = fin;
    return seul;
}

void TMdPlanning::detacherOccurrence(const QString &key, const QDateTime &debut, const QDateTime &fin,
                                     RendezVous seul)
{
    const RendezVous *r = trouver(key);
    // Unlike exclureOccurrence, an unknown key here raises the error instead of being ignored.
    if (!r)
        throw Error(kMsgOccurrenceInconnue);
    RendezVous serie = *r;
    serie.RECURRENCY = avecExclusion(serie, debut, fin);
    // The key is cleared so completer always gives the detached copy a fresh one, even if the
    // caller passed a key.
    seul.KEY_FIELD.clear();
    completer(seul);
    CachedTable table(u"PLANNING"_s, {u"KEY_FIELD"_s});
    // The series update and the copy's insert share one CachedTable, so one applyUpdates writes
    // both.
    table.update({{u"KEY_FIELD"_s, serie.KEY_FIELD}}, colonnes(serie));
    table.insert(colonnes(seul));
    table.applyUpdates(m_data.db()); // one transaction: both or neither
    // Memory changes only after the joint write has returned.
    m_rows[size_t(indexOf(key))] = serie;
    m_rows.push_back(seul);
}

void TMdPlanning::DeplacerRendezVous(const QString &key, const QDateTime &debut, const QDateTime &fin,
                                     const QDateTime &nouveauDebut)
{
    // An unknown key or an unchanged start does nothing and asks nothing.
    if (!trouver(key) || debut == nouveauDebut)
        return;
    if (porteeModification(key) == Portee::Serie) {
        deplacer(key, debut, nouveauDebut);
        return;
    }
    // The detached copy keeps the occurrence's length: 09:00 to 10:30 dropped at 14:00 ends at
    // 15:30.
    detacherOccurrence(key, debut, fin,
                       rendezVousDeLOccurrence(key, nouveauDebut, nouveauDebut.addSecs(debut.secsTo(fin))));
}

void TMdPlanning::deplacer(const QString &key, const QDateTime &ancienDebut, const QDateTime &nouveauDebut)
{
    const RendezVous *r = trouver(key);
    if (!r || ancienDebut == nouveauDebut)
        return;
    RendezVous row = *r;
    if (!row.recurrent()) {
        // A single appointment keeps its length and moves date and time with the drop.
        const qint64 longueur = row.STARTTIME.secsTo(row.ENDTIME);
        row.STARTTIME = nouveauDebut;
        row.ENDTIME = nouveauDebut.addSecs(longueur);
    } else {
        // A series keeps its days: only its time of day follows the drag.
        const int decalage = ancienDebut.time().secsTo(nouveauDebut.time());
        const QTime debut = row.STARTTIME.time().addSecs(decalage);
        const QTime fin = row.ENDTIME.time().addSecs(decalage);
        // QTime::addSecs wraps past midnight, so an end pushed beyond it lands before the start
        // and the move is dropped.
        if (fin <= debut)
            return; // would cross midnight
        row.STARTTIME = QDateTime(row.STARTTIME.date(), debut);
        row.ENDTIME = QDateTime(row.ENDTIME.date(), fin);
        const QString exclusions = partieExclusions(row.RECURRENCY);
        // The rule part is kept as is; existing exclusions are rewritten to the new times so they
        // keep matching their occurrences.
        row.RECURRENCY = partieRegle(row.RECURRENCY) +
                         (exclusions.isEmpty() ? QString() : deplacerExclusions(exclusions, debut, fin));
    }
    appliquer(row, false);
}

bool TMdPlanning::SupprimerRendezVous(const QString &key, const QDateTime &debutOccurrence,
                                      const QDateTime &finOccurrence)
{
    // An empty key returns false without asking.
    if (key.isEmpty())
        return false;
    const RendezVous *r = trouver(key);
    if (!r)
        return false;
    // A single appointment is deleted only after confirmation; a series always returns true,
    // either deleting everything or excluding just this occurrence.
    if (!r->recurrent()) {
        if (!MessageDlgInfoAsk(m_ui, kQuestionSimple))
            return false;
        supprimer(key);
        return true;
    }
    if (MessageDlgInfoAsk(m_ui, kQuestionSerie, {}, u"Toute la série"_s, u"Le rendez-vous"_s))
        supprimer(key);
    else
        exclureOccurrence(key, debutOccurrence, finOccurrence);
    return true;
}

QString TMdPlanning::nomEntreprise() const
{
    const std::vector<db::Row> entreprise = m_data.QrEntreprise();
    // The trimmed name of the first company row, or empty when there is none.
    return entreprise.empty() ? QString() : entreprise.front().text(u"ENT_RAISOC"_s).trimmed();
}

std::vector<Intervenant> TMdPlanning::QrIntervenant()
{
    std::vector<Intervenant> liste;
    // PRENOM_NOM joins first name and name around " - ", with missing parts as empty text, in code
    // order.
    for (const db::Row &r : m_data.db().select(kSelectIntervenants))
        liste.push_back({r.text(u"INT_CODE"_s), r.text(u"PRENOM_NOM"_s)});
    return liste;
}

QString TMdPlanning::libelleArticle(const QString &artCode)
{
    // An empty code returns at once without a query.
    if (artCode.isEmpty())
        return {};
    const auto r = m_data.db().selectOne(kRechArticle, {{u"ART_CODE"_s, artCode}});
    return r ? r->text(u"ART_LIBCOURT"_s) : QString();
}

QString TMdPlanning::raisonSociale(const QString &cliCode)
{
    // An empty client code gives an empty name without a query.
    if (cliCode.isEmpty())
        return {};
    const auto r = m_data.QrRechClient(cliCode);
    return r ? r->text(u"CLI_RAISOC"_s) : QString();
}

std::optional<db::Row> TMdPlanning::QrCliSAP(const QString &cliCode)
{
    // An empty client code gives no record without a query.
    if (cliCode.isEmpty())
        return std::nullopt;
    return m_data.QrCliSAP(cliCode);
}

LignesAdresse TMdPlanning::adresseClient(const QString &cliCode)
{
    if (cliCode.isEmpty())
        return {};
    std::optional<AdresseSAP> sap;
    if (const auto r = QrCliSAP(cliCode)) {
        AdresseSAP a;
        a.numero = r->text(u"NUMEROVOIE"_s);
        a.lettre = r->text(u"LETTREVOIE"_s);
        a.codeTypeVoie = r->text(u"CODETYPEVOIE"_s);
        // The street-type label is looked up only when there is a code; an unknown code leaves it
        // empty, while lignesAdresse still counts the type.
        if (!a.codeTypeVoie.trimmed().isEmpty())
            if (const auto v = m_data.db().selectOne(kRechTypeVoie, {{u"CODE"_s, a.codeTypeVoie}}))
                a.libelleTypeVoie = v->text(u"LIBELLE"_s);
        a.libelleVoie = r->text(u"LIBELLEVOIE"_s);
        a.complement = r->text(u"COMPLEMENT"_s);
        a.codePostal = r->text(u"CODEPOSTAL"_s);
        a.commune = r->text(u"LIBELLECOMMUNE"_s);
        sap = a;
    }
    std::optional<AdresseSiege> siege;
    // The head-office table is queried only when the client has no SAP record.
    if (!sap)
        if (const auto r = m_data.db().selectOne(kCliAdrSiege, {{u"CLI_CODE"_s, cliCode}}))
            siege = AdresseSiege{r->text(u"CLI_ADR1"_s), r->text(u"CLI_ADR2"_s), r->text(u"CLI_LIEU_DIT"_s),
                                 r->text(u"CLI_BP"_s),   r->text(u"CLI_CP"_s),   r->text(u"CLI_VILLE"_s)};
    return lignesAdresse(sap, siege);
}

// --- EditeurRendezVous ---------------------------------------------------------------------------

const QString EditeurRendezVous::MsgFinAvantDebut =
    u"L'heure de fin doit être postérieure à l'heure de début : corrigez l'une des deux heures."_s;
const QString EditeurRendezVous::MsgIntervalle =
    u"L'intervalle de répétition doit être un nombre entier de 1 à 99 : choisissez-le dans la liste."_s;

void EditeurRendezVous::charger(const RendezVous &row, const QDate &jour, const QTime &debut,
                                const QTime &fin)
{
    // Every editor field is first reset to its default, then overlaid with what the stored rule
    // carries.
    m_row = row;
    m_jour = jour;
    heureDebut = debut;
    heureFin = fin;
    // The stored exclusions carry the series' stored time of day.
    m_heureDebutChargee = row.STARTTIME.isValid() ? row.STARTTIME.time() : debut;
    sujet = row.SUBJECT;
    cliCode = row.CLI_CODE;
    artCode = row.ART_CODE;
    intCode = row.INT_CODE;
    // The tariff is shown in French format with two decimals, e.g. 28.5 gives "28,50", which
    // lireTarif reads back.
    tarif = row.ART_TARIF ? QLocale(QLocale::French).toString(*row.ART_TARIF, 'f', 2) : QString();
    intervalleJS = intervalleMA = u"1"_s;
    finJS = finMA = false;
    // Both end dates default to the appointment's day until a rule says otherwise.
    dateFinJS = dateFinMA = jour;
    m_premier = false;
    m_jours.fill(true);
    m_freq = NePasRepeter;
    const std::optional<RegleRecurrence> regle =
        row.recurrent() ? lireRegle(row.RECURRENCY) : std::optional<RegleRecurrence>();
    // A single appointment or an unreadable rule leaves the editor on NePasRepeter with the
    // defaults.
    if (!regle)
        return;
    m_freq = regle->freq;
    const QString intervalle = QString::number(regle->intervalle);
    // Only the fields of the open panel are taken from the rule; the other panel keeps its
    // defaults.
    if (panneauJSOuvert()) {
        m_jours = regle->jours;
        intervalleJS = intervalle;
        finJS = regle->jusquau.has_value();
        if (finJS)
            dateFinJS = *regle->jusquau;
    } else if (panneauMAOuvert()) {
        intervalleMA = intervalle;
        m_premier = regle->premier;
        finMA = regle->jusquau.has_value();
        if (finMA)
            dateFinMA = *regle->jusquau;
    }
}

void EditeurRendezVous::choisirFrequence(int freq)
{
    // Out-of-range values are clamped, e.g. any value above TousLesAns becomes TousLesAns.
    m_freq = std::clamp(freq, int(NePasRepeter), int(TousLesAns));
    switch (m_freq) {
    // Choosing a frequency also resets its defaults: daily selects all days and ends three months
    // after the day.
    case TousLesJours:
        m_jours.fill(true);
        finJS = true;
        dateFinJS = AdditionMoisDate(3, m_jour);
        break;
    case ToutesLesSemaines:
        m_jours.fill(false);
        // JourSemaine's value minus one indexes m_jours, so only the day's own weekday stays
        // selected; the end is six months later.
        m_jours[size_t(JourSemaine(m_jour) - 1)] = true;
        finJS = true;
        dateFinJS = AdditionMoisDate(6, m_jour);
        break;
    case TousLesMois:
        m_premier = false;
        finMA = true;
        // Monthly repetition ends twelve months after the day by default, while yearly has no end
        // date.
        dateFinMA = AdditionMoisDate(12, m_jour);
        break;
    case TousLesAns:
        m_premier = false;
        finMA = false;
        break;
    default:
        break;
    }
}

void EditeurRendezVous::suivreSelection()
{
    const bool tous = std::all_of(m_jours.begin(), m_jours.end(), [](bool b) { return b; });
    // All seven days selected means daily; any other selection, even none, means weekly.
    m_freq = tous ? TousLesJours : ToutesLesSemaines;
}

void EditeurRendezVous::basculerJour(int jour)
{
    // Day indices outside 0 to 6 are ignored.
    if (jour < 0 || jour > 6)
        return;
    m_jours[size_t(jour)] = !m_jours[size_t(jour)];
    suivreSelection();
}

void EditeurRendezVous::choisirUniteJourSemaine(bool semaine)
{
    m_freq = semaine ? ToutesLesSemaines : TousLesJours;
    // The requested unit is only provisional: suivreSelection overrides it from the days selected.
    suivreSelection(); // the selection decides
}

void EditeurRendezVous::choisirUniteMoisAn(bool annee)
{
    m_freq = annee ? TousLesAns : TousLesMois;
}

void EditeurRendezVous::choisirPremier(bool premier)
{
    m_premier = premier;
}

void EditeurRendezVous::setJour(const QDate &jour)
{
    if (!jour.isValid())
        return;
    m_jour = jour;
    // A weekly rule follows the new day's weekday; other frequencies keep their day selection.
    if (m_freq == ToutesLesSemaines) {
        m_jours.fill(false);
        m_jours[size_t(JourSemaine(jour) - 1)] = true;
    }
}

QString EditeurRendezVous::phrase() const
{
    // The phrase is built from frequency, days and first-weekday choice only, without interval or
    // end date.
    RegleRecurrence r;
    r.freq = m_freq;
    r.jours = m_jours;
    r.premier = m_premier;
    return phraseRegle(r, m_jour);
}

QString EditeurRendezVous::legendeLe() const
{
    return velora::legendeLe(m_freq, m_jour);
}

QString EditeurRendezVous::legendePremier() const
{
    return velora::legendePremier(m_freq, m_jour);
}

std::optional<int> EditeurRendezVous::intervalle(const QString &texte) const
{
    bool ok = false;
    const int n = texte.trimmed().toInt(&ok);
    // Accepts 1 to 99 inclusive; "0", "100" or "abc" give none.
    return ok && n >= 1 && n <= 99 ? std::optional<int>(n) : std::nullopt;
}

EditeurRendezVous::Verification EditeurRendezVous::verifier() const
{
    // Checks run in a fixed order and the first failure wins; an empty Verification means
    // everything passed.
    if (panneauJSOuvert() && std::none_of(m_jours.begin(), m_jours.end(), [](bool b) { return b; }))
        return {1, u"Vous devez sélectionner au moins une journée"_s, Champ::Jours};
    if (cliCode.trimmed().isEmpty())
        return {2, u"Vous devez sélectionner un client"_s, Champ::Client};
    if (artCode.trimmed().isEmpty())
        return {3, u"Vous devez sélectionner une prestation"_s, Champ::Prestation};
    if (tarif.trimmed().isEmpty())
        return {4, obligatoire(u"Tarif"_s), Champ::Tarif};
    if (!lireTarif(tarif))
        return {4, u"Le tarif saisi n'est pas un nombre : saisissez un prix comme 28,50."_s, Champ::Tarif};
    if (intCode.trimmed().isEmpty())
        return {5, obligatoire(u"Intervenant"_s), Champ::Intervenant};
    if ((panneauJSOuvert() && !intervalle(intervalleJS)) || (panneauMAOuvert() && !intervalle(intervalleMA)))
        return {6, MsgIntervalle, Champ::Intervalle};
    // An end equal to the start is refused as well as one before it.
    if (!heureDebut.isValid() || !heureFin.isValid() || heureFin <= heureDebut)
        return {7, MsgFinAvantDebut, Champ::HeureFin};
    return {};
}

QString EditeurRendezVous::recurrency() const
{
    RegleRecurrence r;
    r.freq = m_freq;
    r.jours = m_jours;
    r.premier = m_premier;
    if (panneauJSOuvert()) {
        // An invalid interval falls back to 1 here; verifier refuses it before saving.
        r.intervalle = intervalle(intervalleJS).value_or(1);
        if (finJS)
            r.jusquau = dateFinJS;
    } else if (panneauMAOuvert()) {
        r.intervalle = intervalle(intervalleMA).value_or(1);
        if (finMA)
            r.jusquau = dateFinMA;
    }
    const QString regle = texteRegle(r, m_jour);
    // An empty rule, as with no repetition, drops the stored exclusions too.
    if (regle.isEmpty())
        return regle;
    // The occurrences deleted earlier stay deleted, at the series' new times of day.
    QString exclusions = partieExclusions(m_row.RECURRENCY);
    // Exclusions are rewritten only when the start time differs from the one loaded.
    if (!exclusions.isEmpty() && heureDebut != m_heureDebutChargee)
        exclusions = deplacerExclusions(exclusions, heureDebut, heureFin);
    return regle + exclusions;
}

RendezVous EditeurRendezVous::resultat() const
{
    // Starting from the loaded row keeps its key and NOTES.
    RendezVous r = m_row;
    r.SUBJECT = sujet;
    // Start and end both sit on m_jour, so an appointment edited here never spans midnight.
    r.STARTTIME = QDateTime(m_jour, heureDebut);
    r.ENDTIME = QDateTime(m_jour, heureFin);
    r.CLI_CODE = cliCode;
    r.ART_CODE = artCode;
    r.INT_CODE = intCode;
    // A tariff that does not read as a number is stored as none.
    r.ART_TARIF = lireTarif(tarif);
    r.RECURRENCY = recurrency();
    return r;
}

} // namespace velora
