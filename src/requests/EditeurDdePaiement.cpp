/*
 * Runs the payment-request screen over three pages: the list, the detail of one request, and the
 * history of an invoice. The list is read in pages of kPage rows. It comes either from the
 * filtered database query, reading one row extra to learn whether more follow, or from the keys of
 * a fully read IndexDemandes. The editor works on the buffer m_cds, with up to NbLignesMax lines,
 * and on the arrays m_visible and m_active. A snapshot taken on opening tells saisieModifiee what
 * changed. Most actions check m_page first, and a refusal shows its message and then throws
 * SilentAbort so the caller stops quietly. Sending goes to URSSAF with an access token, one
 * request at a time or all unsent ones.
 */
#include "requests/EditeurDdePaiement.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/ExchangeLog.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "data/StatutDemande.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/DebitUrssaf.h"
#include "urssaf/Echange.h"
#include "urssaf/JetonUrssaf.h"
#include "urssaf/UClasses.h"

#include <set>

using namespace Qt::StringLiterals;

namespace velora {

// Until preparerDetail runs, no line is visible and every line is enabled.
EditeurDdePaiement::EditeurDdePaiement(TMdBaseFactDev &data) : m_md(data)
{
    m_visible.fill(false);
    m_active.fill(true);
}

// --- Opening and the list -----------------------------------------------------------------------------

void EditeurDdePaiement::ouvrir()
{
    {
        // The braces limit the wait indicator to the resynchronisation: it is gone before the list
        // is read.
        WaitScope attente(ui(), demande::AttenteOuverture.toString());
        m_md.resynchroniserDates();
    }
    // Opening resets the filter to its default value, so the first list is never the last
    // session's search.
    m_filtre = {};
    Recherche();
}

// With keys, the list is rebuilt from key 0 through lireSuite. Without them, kPage + 1 rows are
// asked for: the extra row only proves that more exist and is dropped.
void EditeurDdePaiement::lirePremierePage()
{
    if (m_cles) {
        m_cleSuivante = 0;
        m_liste.clear();
        m_complet = false;
        lireSuite();
        return;
    }
    m_liste = m_md.lireListe(m_filtre, 0, kPage + 1);
    // Complete when no more than kPage rows came back; with exactly kPage + 1, the last one is
    // popped and more remain.
    m_complet = int(m_liste.size()) <= kPage;
    if (!m_complet)
        m_liste.pop_back();
}

void EditeurDdePaiement::Recherche()
{
    // A plain search discards the index, so it is answered by the database query alone.
    oublierIndex();
    lirePremierePage();
    setCourant(0);
}

void EditeurDdePaiement::RechercheSaisie()
{
    // The keys are used only when the index has been read to its end; a partial index falls back
    // to database paging.
    m_cles.reset();
    if (m_index && m_index->complet())
        m_cles = m_index->cles(m_filtre);
    lirePremierePage();
    setCourant(0);
}

void EditeurDdePaiement::oublierIndex()
{
    // The list may have changed: the index is read again, and meanwhile the database answers.
    m_cles.reset();
    m_index.reset();
}

// Reads nombre more entries into the index, created on first use.
bool EditeurDdePaiement::avancerIndex(int nombre)
{
    if (m_indexImpossible)
        return true;
    try {
        if (!m_index)
            m_index = std::make_unique<IndexDemandes>(m_md.data().db());
        return m_index->lire(nombre);
    } catch (const Error &) {
        m_index.reset();
        m_indexImpossible = true;
        return true;
    }
}

// Returns false only when nothing remained to load.
bool EditeurDdePaiement::lireSuite()
{
    if (m_complet)
        return false;
    if (m_cles) {
        // Reads the next slice of keys, [m_cleSuivante, fin). For example, with 250 keys and a
        // kPage of 100, the third call reads keys 200 to 249 and marks the list complete.
        const std::size_t fin = std::min(m_cles->size(), m_cleSuivante + std::size_t(kPage));
        std::vector<db::Row> suite = m_md.lireListe(std::vector<CleDemande>(
            m_cles->begin() + std::ptrdiff_t(m_cleSuivante), m_cles->begin() + std::ptrdiff_t(fin)));
        m_cleSuivante = fin;
        m_complet = m_cleSuivante >= m_cles->size();
        m_liste.insert(m_liste.end(), std::make_move_iterator(suite.begin()),
                       std::make_move_iterator(suite.end()));
        return true;
    }
    // The offset is the number of rows already loaded, again with one row extra to detect the end.
    std::vector<db::Row> suite = m_md.lireListe(m_filtre, int(m_liste.size()), kPage + 1);
    m_complet = int(suite.size()) <= kPage;
    if (!m_complet)
        suite.pop_back();
    m_liste.insert(m_liste.end(), std::make_move_iterator(suite.begin()),
                   std::make_move_iterator(suite.end()));
    return true;
}

// Loads every remaining row, for callers that need the whole list.
void EditeurDdePaiement::chargerTout()
{
    if (m_complet)
        return;
    if (m_cles) {
        // What needs every row (the bulk send, the last row) reads them as the database has them now.
        m_cles.reset();
        // The keys are dropped and the whole filtered list is read again, replacing m_liste.
        // References into the old rows do not survive this.
        m_liste = m_md.lireListe(m_filtre);
        m_complet = true;
        return;
    }
    // With no limit given, lireListe returns everything after the rows already held.
    std::vector<db::Row> suite = m_md.lireListe(m_filtre, int(m_liste.size()));
    m_liste.insert(m_liste.end(), std::make_move_iterator(suite.begin()),
                   std::make_move_iterator(suite.end()));
    m_complet = true;
}

const db::Row *EditeurDdePaiement::ligneCourante() const
{
    // -1 stands for an empty list; at() would throw if m_courant were beyond the rows.
    return m_courant >= 0 ? &m_liste.at(std::size_t(m_courant)) : nullptr;
}

void EditeurDdePaiement::setCourant(int index)
{
    // Clamps into the list. For example, index 7 with three rows gives 2, -1 gives 0, and an empty
    // list gives -1.
    m_courant = m_liste.empty() ? -1 : std::clamp(index, 0, int(m_liste.size()) - 1);
    const db::Row *row = ligneCourante();
    // Asks whether the row may be modified (ID 0 when there is none). "T" sets the caption
    // Modifier, and any other answer sets Visualiser; modifier() reads this caption to choose view
    // mode.
    const QString possible = m_md.SpModifPossible(row ? row->integer(u"ID"_s) : 0);
    m_captionModifier = (possible == u"T"_s ? demande::Modifier : demande::Visualiser).toString();
}

int EditeurDdePaiement::trouver(int id, int orderId)
{
    // Scans the loaded rows, loads one more page, and scans again from the start, until a match or
    // the end of the list. Returns -1 when the request is nowhere.
    for (bool suite = true; suite; suite = lireSuite()) {
        for (std::size_t i = 0; i < m_liste.size(); ++i) {
            // orderId 0 matches any line of the request.
            if (m_liste[i].integer(u"ID"_s) == id &&
                (orderId == 0 || m_liste[i].integer(u"ORDER_ID"_s) == orderId))
                return int(i);
        }
    }
    return -1;
}

bool EditeurDdePaiement::positionnerSurDemande(int id)
{
    const int i = trouver(id, 0);
    if (i >= 0)
        setCourant(i);
    return i >= 0;
}

void EditeurDdePaiement::relireSur(int id, int orderId)
{
    oublierIndex();
    lirePremierePage();
    // A request that is gone, such as one just deleted, leaves the cursor on the first row (max of
    // 0 and -1).
    setCourant(std::max(0, trouver(id, orderId)));
}

void EditeurDdePaiement::derniere()
{
    chargerTout();
    setCourant(int(m_liste.size()) - 1);
}

QString EditeurDdePaiement::titre() const
{
    // Detail falls out of the switch: its title depends on the mode flags below.
    switch (m_page) {
    case Page::Liste:
        return demande::TitreListe.toString();
    case Page::Historique:
        return demande::TitreHistorique.toString();
    case Page::Detail:
        break;
    }
    if (m_nouveau)
        return demande::TitreCreation.toString();
    return (m_modeVisu ? demande::TitreVisualisation : demande::TitreModification).toString();
}

// --- The editor -----------------------------------------------------------------------------------------

void EditeurDdePaiement::creer()
{
    if (m_page != Page::Liste) {
        MessageDlgErreur(ui(), demande::CreerPendantSaisie.toString());
        return;
    }
    // Any client may be picked: the check below says why an unregistered one cannot have a request.
    const auto client = ui().selectClient(RegleChoixClient::Tous);
    if (!client)
        return;
    creerPourClient(client->code);
}

void EditeurDdePaiement::creerPourClient(const QString &cliCode)
{
    if (m_page != Page::Liste) {
        MessageDlgErreur(ui(), demande::CreerPendantSaisie.toString());
        return;
    }
    // Kept before the checks, so a refused client still stays in m_cliCode.
    m_cliCode = cliCode;
    const auto cli = m_md.QrRechCliSAP(m_cliCode);
    // A client with no URSSAF identifier, or unknown, cannot have a request.
    if (!cli || cli->text(u"ID_CLIENT_URSSAF"_s).isEmpty()) {
        MessageDlgErreur(ui(), demande::ClientNonInscrit.toString());
        throw SilentAbort{};
    }
    if (!m_md.QrRechFactureOuv(m_cliCode)) {
        MessageDlgErreur(ui(), demande::AucuneFactureEligible.toString());
        throw SilentAbort{};
    }
    m_nouveau = true;
    m_modification = false;
    m_modeVisu = false;
    m_page = Page::Detail;
    preparerDetail();
}

void EditeurDdePaiement::modifier()
{
    if (m_page != Page::Liste) {
        MessageDlgErreur(ui(), demande::ModifierPendantSaisie.toString());
        return;
    }
    // A non-empty list has a cursor row, which the dereference two lines below relies on.
    if (m_liste.empty()) {
        MessageDlgErreur(ui(), demande::AucuneDemandeModifiable.toString());
        throw SilentAbort{};
    }
    m_modification = true;
    m_nouveau = false;
    // Any caption other than Modifier opens the request read-only.
    m_modeVisu = m_captionModifier != demande::Modifier;
    m_idDemandeModif = ligneCourante()->integer(u"ID"_s);
    m_page = Page::Detail;
    preparerDetail();
}

void EditeurDdePaiement::preparerDetail()
{
    m_cds = CdsDdePaiement::nouveau();
    m_visible.fill(false);
    m_visible[0] = true;
    if (m_nouveau) {
        m_nbLignes = 1;
        m_saisie = true;
        m_transmettre = true;
        m_rafraichir = false;
        m_active.fill(true);
        if (const auto cli = m_md.QrRechCliSAP(m_cliCode)) {
            m_cds.NOMNAISSANCE = cli->text(u"NOMNAISSANCE"_s);
            m_cds.NOMUSAGE = cli->text(u"NOMUSAGE"_s);
            m_cds.PRENOMS = cli->text(u"PRENOMS"_s);
        }
        m_cds.CLI_CODE = m_cliCode;
        m_cds.ligne(1).CODE_STATUT = 1;
        m_cds.ligne(1).STATUT = demande::Creation.toString();
        Initialiser();
        AffichageOuverture();
        retenirOuverture();
        return;
    }
    if (m_modeVisu) {
        // In view mode every line is locked. Otherwise all are enabled here, and AffichageDetail
        // then locks the frozen ones.
        m_active.fill(false);
        m_saisie = false;
        m_transmettre = false;
        m_rafraichir = true;
    } else {
        m_active.fill(true);
        m_saisie = true;
        m_transmettre = true;
        m_rafraichir = true;
    }
    AffichageDetail();
    retenirOuverture();
}

void EditeurDdePaiement::retenirOuverture()
{
    // Snapshot of the invoice numbers and visibility, which saisieModifiee compares against. Other
    // fields are not part of it.
    for (int n = 1; n <= demande::NbLignesMax; ++n)
        m_numsOuverts[std::size_t(n - 1)] = m_cds.ligne(n).DF_NUM;
    m_visiblesOuverts = m_visible;
}

bool EditeurDdePaiement::saisieModifiee() const
{
    // Only a new request, or one being modified, outside view mode can count as modified.
    if (m_page != Page::Detail || m_modeVisu || !(m_nouveau || m_modification))
        return false;
    for (int n = 1; n <= demande::NbLignesMax; ++n)
        if (m_cds.ligne(n).DF_NUM != m_numsOuverts[std::size_t(n - 1)])
            return true;
    return m_visible != m_visiblesOuverts;
}

bool EditeurDdePaiement::abandonnerSaisie(bool modifiee)
{
    // Asks only when something changed; the answer decides whether the input is dropped.
    return !modifiee || MessageDlgInfoAsk(ui(), demande::AbandonSaisie.toString());
}

void EditeurDdePaiement::Initialiser()
{
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        LigneDemande &l = m_cds.ligne(n);
        l.ORDER_ID = n;
        l.DF_NUM.clear();
        l.DATE_FACT = l.DATE_DEB_EMPLOI = l.DATE_FIN_EMPLOI = l.DATE_VERSEMENT_ACOMPTE = QDateTime();
        l.ACPTE_VERSE = l.MONTANT_TTC = 0;
        l.FIGEE = false;
        l.CONTROLE_DATA = n == 1 ? u"T"_s : u"F"_s;
    }
}

void EditeurDdePaiement::AffichageDetail()
{
    Initialiser();
    const std::vector<db::Row> rows = lignesdp::lignes(m_md.data().db(), m_idDemandeModif);
    if (!rows.empty()) {
        const db::Row &first = rows.front();
        // The names come from the first line; NOMUSAGE comes from the client record and stays
        // empty if the client is gone.
        m_cds.CLI_CODE = first.text(u"CLI_CODE"_s);
        m_cds.NOMNAISSANCE = first.text(u"NOMNAISSANCE"_s);
        m_cds.PRENOMS = first.text(u"PRENOMS"_s);
        const auto cli = m_md.QrRechCliSAP(m_cds.CLI_CODE);
        m_cds.NOMUSAGE = cli ? cli->text(u"NOMUSAGE"_s) : QString();
    }
    for (const db::Row &r : rows) {
        const int n = r.integer(u"ORDER_ID"_s);
        // Rows numbered outside 1 to NbLignesMax are skipped.
        if (n < 1 || n > demande::NbLignesMax)
            continue;
        LigneDemande &l = m_cds.ligne(n);
        l.ORDER_ID = n;
        l.DF_NUM = r.text(u"NUMFACTURECLIENT"_s);
        l.DATE_FACT = r.dateTime(u"DATEFACTURE"_s);
        l.DATE_DEB_EMPLOI = r.dateTime(u"DATEDEBUTEMPLOI"_s);
        l.DATE_FIN_EMPLOI = r.dateTime(u"DATEFINEMPLOI"_s);
        l.MONTANT_TTC = r.number(u"MNTFACTURETTC"_s);
        l.ACPTE_VERSE = r.number(u"MNTACOMPTE"_s);
        l.DATE_VERSEMENT_ACOMPTE = r.dateTime(u"DATEVERSEMENTACOMPTE"_s);
        l.STATUT = libelleStatutDemande(r.integer(u"STATUTDEMANDE"_s), r.text(u"LIBSTATUTDEMANDE"_s));
        l.CODE_STATUT = r.integer(u"STATUTDEMANDE"_s);
        l.CONTROLE_DATA = u"T"_s;
        // A row with URSSAF's identifier is with URSSAF whatever its status says.
        l.FIGEE = lignesdp::figee(r);
        m_visible[std::size_t(n - 1)] = true;
        if (l.FIGEE)
            m_active[std::size_t(n - 1)] = false;
        // m_nbLignes ends as the ORDER_ID of the last row read, so it depends on the order the
        // rows arrive in. With no rows, it keeps its earlier value.
        m_nbLignes = n;
    }
}

void EditeurDdePaiement::AffichageOuverture()
{
    for (int n = 2; n <= demande::NbLignesMax; ++n)
        m_visible[std::size_t(n - 1)] = m_cds.ligne(n).CONTROLE_DATA != u"F"_s;
}

void EditeurDdePaiement::ActiverSelonStatut(int ligne, const LigneDemande &l)
{
    // Editable only while the status code is below 10 and the line is not frozen. For example,
    // status 12 locks the line.
    m_active[std::size_t(ligne - 1)] = l.CODE_STATUT < 10 && !l.FIGEE;
}

bool EditeurDdePaiement::focusApresRefus(int n)
{
    return n == 1 || n == 2 || n == 3 || n == 5 || n == 10;
}

void EditeurDdePaiement::saisirNumFact(int n, const QString &valeur)
{
    // Validated on a copy: a refusal leaves the line exactly as it was.
    CdsDdePaiement copie = m_cds;
    // The result is ignored and the copy is written back whatever it holds, so a refusal must
    // arrive as an exception to stop the assignment.
    m_md.validerNumFact(copie, n, valeur);
    m_cds = copie;
}

void EditeurDdePaiement::ajouterLigne()
{
    if (m_nbLignes >= demande::NbLignesMax) {
        MessageDlgErreur(ui(), demande::MaximumLignes.toString());
        return;
    }
    ++m_nbLignes;
    m_visible[std::size_t(m_nbLignes - 1)] = true;
    // "T" keeps the new line visible when AffichageOuverture next runs.
    m_cds.ligne(m_nbLignes).CONTROLE_DATA = u"T"_s;
}

void EditeurDdePaiement::viderLigne(int n, int codeStatut, const QString &statut)
{
    LigneDemande &l = m_cds.ligne(n);
    l.ORDER_ID = n;
    l.DF_NUM.clear();
    l.DATE_FACT = l.DATE_DEB_EMPLOI = l.DATE_FIN_EMPLOI = l.DATE_VERSEMENT_ACOMPTE = QDateTime();
    l.MONTANT_TTC = l.ACPTE_VERSE = 0;
    l.CODE_STATUT = codeStatut;
    l.STATUT = statut;
    l.FIGEE = false;
    // "F" marks the slot free, so AffichageOuverture hides it.
    l.CONTROLE_DATA = u"F"_s;
}

void EditeurDdePaiement::retirerDerniereLigne()
{
    if (m_nbLignes == 1) {
        MessageDlgErreur(ui(), demande::PremiereLigne.toString());
        return;
    }
    const int n = m_nbLignes;
    m_visible[std::size_t(n - 1)] = false;
    // The removed line is reset to the creation status, ready to be added again.
    viderLigne(n, 1, demande::Creation.toString());
    --m_nbLignes;
}

void EditeurDdePaiement::SupprimerLigne(int k)
{
    for (int j = k; j <= demande::NbLignesMax - 1; ++j) {
        LigneDemande &l = m_cds.ligne(j);
        const LigneDemande &suivante = m_cds.ligne(j + 1);
        l.DF_NUM = suivante.DF_NUM;
        l.DATE_FACT = suivante.DATE_FACT;
        l.DATE_DEB_EMPLOI = suivante.DATE_DEB_EMPLOI;
        l.DATE_FIN_EMPLOI = suivante.DATE_FIN_EMPLOI;
        l.MONTANT_TTC = suivante.MONTANT_TTC;
        l.ACPTE_VERSE = suivante.ACPTE_VERSE;
        l.DATE_VERSEMENT_ACOMPTE = suivante.DATE_VERSEMENT_ACOMPTE;
        l.CODE_STATUT = suivante.CODE_STATUT;
        l.STATUT = suivante.STATUT;
        l.CONTROLE_DATA = suivante.CONTROLE_DATA;
        l.FIGEE = suivante.FIGEE;
        ActiverSelonStatut(j, l);
    }
    // The last slot is emptied with status 0 and no status text, unlike retirerDerniereLigne.
    viderLigne(demande::NbLignesMax, 0, QString());
    m_nbLignes = std::max(1, m_nbLignes - 1);
    // Line 1 is always in use, even emptied.
    m_cds.ligne(1).CONTROLE_DATA = u"T"_s;
    AffichageOuverture();
}

void EditeurDdePaiement::choisirFacture(int n, const QString &texte)
{
    // Text naming an invoice of this client only opens that invoice's detail, and the line stays
    // unchanged.
    if (const auto facture = m_md.QrRechFacture(texte, m_cds.CLI_CODE)) {
        ui().detailFactureSP({facture->dateTime(u"DF_DATE"_s), facture->text(u"DF_TYPE"_s),
                              facture->text(u"DF_NUM"_s), facture->text(u"CLI_CODE"_s), true});
        return;
    }
    QString numFact;
    QString cliCode = m_cds.CLI_CODE;
    QDateTime dateFact;
    if (!SelectFactureDdePaiement(ui(), numFact, cliCode, dateFact))
        return;
    // As in saisirNumFact, the number, date and completion all apply to a copy that is written
    // back only if none of the three steps throws.
    CdsDdePaiement copie = m_cds;
    m_md.validerNumFact(copie, n, numFact);
    copie.ligne(n).DATE_FACT = dateFact;
    m_md.completerLigne(copie, n, copie.ligne(n).DF_NUM);
    m_cds = copie;
}

void EditeurDdePaiement::enregistrer()
{
    int id = 0;
    int dernier = 0;
    if (m_nouveau) {
        id = m_md.nouvelIdDemande();
        // dernier is the line number EnregistrerDemande returns; it becomes the row the list comes
        // back on.
        dernier = m_md.EnregistrerDemande(m_cds, id, NumeroSAP(m_md.data()), false);
    } else if (m_modification) {
        id = m_idDemandeModif;
        dernier = m_md.EnregistrerDemande(m_cds, id, NumeroSAP(m_md.data()), true);
    } else {
        // Outside creation and modification there is nothing to save.
        return;
    }
    // A new request none of whose lines was taken writes no row: nothing stands under its number.
    m_idEnregistre = m_nouveau && dernier == 0 ? 0 : id;
    m_page = Page::Liste;
    relireSur(id, dernier);
}

void EditeurDdePaiement::retourListe()
{
    m_page = Page::Liste;
    // Viewing a request disabled sending for its page only: the list sends again.
    m_transmettre = true;
}

void EditeurDdePaiement::annulerSaisie()
{
    // The editor works on the buffer: nothing of the list is being edited, so nothing to ask.
    retourListe();
}

void EditeurDdePaiement::recalculer()
{
    // Only an existing request open in the detail page can be recalculated.
    if (m_page != Page::Detail || m_nouveau)
        return;
    const QString numero = NumeroSAP(m_md.data());
    const int id = m_idDemandeModif;
    const db::Row *row = ligneCourante();
    // The list's cursor row is captured before recalculating, so the list comes back on it. With
    // no cursor row, the edited request is used with order 0.
    const int ordre = row ? row->integer(u"ORDER_ID"_s) : 0;
    const int idCourant = row ? row->integer(u"ID"_s) : id;
    m_md.recalculerDemande(m_cds, id, numero);
    m_page = Page::Liste;
    m_transmettre = true;
    relireSur(idCourant, ordre);
}

// --- Sending, deleting -----------------------------------------------------------------------------------

void EditeurDdePaiement::envoyer(UrssafContext &urssaf)
{
    if (m_page == Page::Detail) {
        MessageDlgErreur(ui(), demande::EnvoiPendantSaisie.toString());
        return;
    }
    if (m_liste.empty()) {
        MessageDlgErreur(ui(), demande::AucuneDemandeATransmettre.toString());
        throw SilentAbort{};
    }
    // The checks run in this order: the page, the list, the credentials, the token, then the
    // client's registration. Any refusal stops before anything is sent.
    const auto credentials = m_md.data().QrServPers();
    const QString clientId = credentials ? credentials->text(u"CLIENT_ID"_s).trimmed() : QString();
    if (clientId.isEmpty()) {
        MessageDlgErreur(ui(), demande::IdentifiantsAbsents.toString());
        throw SilentAbort{};
    }
    // The CLIENT_SECRET read is safe to reach here: a non-empty clientId proves credentials is
    // set.
    const QString token = jetonAcces(urssaf, clientId, credentials->text(u"CLIENT_SECRET"_s).trimmed());
    if (isTokenError(token)) {
        MessageDlgErreur(ui(), token + demande::AbandonEnvoi);
        throw SilentAbort{};
    }
    // Copied rather than referenced: envoyerToutes reloads m_liste, which would leave a reference
    // or pointer into it dangling.
    const db::Row courante = *ligneCourante();
    const auto cli = m_md.QrRechCliSAP(courante.text(u"CLI_CODE"_s));
    const QString idClient = cli ? cli->text(u"ID_CLIENT_URSSAF"_s) : QString();
    if (idClient.isEmpty()) {
        MessageDlgErreur(ui(), demande::ClientPasInscrit.toString());
        throw SilentAbort{};
    }
    // The first button sends every unsent request; the other sends only the cursor row.
    if (MessageDlgInfoAsk(ui(), demande::ToutesOuSelection.toString(), {}, demande::Toutes.toString(),
                          demande::Selection.toString())) {
        envoyerToutes(urssaf, token);
    } else {
        // A row that already carries URSSAF's request identifier is not sent again.
        if (!courante.text(u"IDDEMANDEPAIEMENT"_s).isEmpty()) {
            MessageDlgErreur(ui(), demande::DejaEnvoyee.toString());
            throw SilentAbort{};
        }
        const int id = courante.integer(u"ID"_s);
        const DdePaiementCaller caller{courante.text(u"CLI_CODE"_s), courante.text(u"NUMFACTURECLIENT"_s),
                                       [this, id] {
                                           if (positionnerSurDemande(id))
                                               modifier();
                                       }};
        EnvoiDdePaiement(urssaf, caller, token, idClient, cli->date(u"DATENAISSANCE"_s), id);
    }
    // The list comes back on the row the user sent from, to see its new status.
    relireSur(courante.integer(u"ID"_s), courante.integer(u"ORDER_ID"_s));
}

void EditeurDdePaiement::envoyerToutes(UrssafContext &urssaf, const QString &token)
{
    ExchangeLog log(urssaf.logFolder, logprefix::EnvoiDemandes, urssaf.clock.now());
    // The token is hidden from the log file.
    log.hideSecret(token);
    log.writeHeader(urssaf.clock.now(), logtitle::EnvoiDemandes);

    // The walk is decided first so that the progress can say "3 of 12"; a request is sent once, at
    // its first unsent row, and a client without URSSAF identifier is passed over.
    struct Envoi
    {
        int index;
        QString idClient;
        QDate naissance;
    };
    chargerTout();
    std::vector<Envoi> envois;
    std::set<int> pris;
    for (std::size_t i = 0; i < m_liste.size(); ++i) {
        const db::Row &r = m_liste[i];
        // Rows already sent are skipped without being recorded. A request ID enters pris at its
        // first unsent row, and later rows with that ID are skipped. A client with no URSSAF
        // identifier is skipped too, but its ID stays in pris.
        if (!r.text(u"IDDEMANDEPAIEMENT"_s).isEmpty() || !pris.insert(r.integer(u"ID"_s)).second)
            continue;
        const auto cli = m_md.QrRechCliSAP(r.text(u"CLI_CODE"_s));
        if (cli && !cli->text(u"ID_CLIENT_URSSAF"_s).isEmpty())
            envois.push_back({int(i), cli->text(u"ID_CLIENT_URSSAF"_s), cli->date(u"DATENAISSANCE"_s)});
    }
    // Requests URSSAF would refuse are passed over; what to fix in them is said once, at the end.
    std::vector<controle::Anomalie> refus;
    // Invoice numbers of the requests URSSAF received, and of those its service answered in error.
    QStringList transmises;
    QStringList enErreur;
    QStringList retenues; // held back: sent from another workstation, or a first send still unconfirmed
    QList<int> statutsEnErreur;
    // Stopped on the way (rate limit, security refusal, transport failure): its own message was
    // shown; what was sent before it is said too.
    const auto direAvantArret = [&] {
        if (!transmises.isEmpty() || !enErreur.isEmpty())
            MessageDlgInfo(
                ui(), u"Envoi interrompu : %1 demande(s) de paiement transmise(s) avant l'arrêt (%2), "
                      u"%3 non transmise(s)."_s.arg(transmises.size())
                          .arg(transmises.isEmpty() ? u"aucune"_s : u"N° "_s + transmises.join(u", N° "_s))
                          .arg(envois.size() - std::size_t(transmises.size())));
    };
    try {
        WaitScope attente(ui(), demande::AttenteEnvoi.toString());
        // The run keeps under URSSAF's limits and waits out a 429 rather than stop half-way.
        PatienceDebit patience(ui());
        const int total = int(envois.size());
        for (int k = 0; k < total; ++k) {
            // Each planned index points into m_liste as chargerTout left it; the cursor follows
            // the send.
            setCourant(envois[std::size_t(k)].index);
            const db::Row &r = *ligneCourante();
            const int id = r.integer(u"ID"_s);
            patience.progression(
                k, total, demande::ProgressionEnvoi.arg(QString::number(k + 1), QString::number(total)));
            const DdePaiementCaller caller{r.text(u"CLI_CODE"_s), r.text(u"NUMFACTURECLIENT"_s), [this, id] {
                                               if (positionnerSurDemande(id))
                                                   modifier();
                                           }};
            // The outcome is read from the status: 200 means transmitted, a negative value means
            // held back, 0 adds nothing to these lists, and any other code is a service error.
            const int statut = EnvoiDdePaiementMasse(urssaf, caller, token, envois[std::size_t(k)].idClient,
                                                     log, envois[std::size_t(k)].naissance, id, &refus);
            if (statut == 200) {
                transmises << r.text(u"NUMFACTURECLIENT"_s);
            } else if (statut < 0) {
                retenues << r.text(u"NUMFACTURECLIENT"_s);
            } else if (statut != 0) {
                enErreur << r.text(u"NUMFACTURECLIENT"_s);
                // Each distinct error code is listed once, in the order it first appeared.
                if (!statutsEnErreur.contains(statut))
                    statutsEnErreur << statut;
            }
        }
        ui().progress(total, total, {});
    } catch (...) {
        ui().logWritten(log.path());
        direAvantArret();
        throw;
    }
    ui().logWritten(log.path());
    if (!refus.empty())
        MessageDlgErreur(ui(), controle::MessageAnomalies(enteteRefusAvantEnvoi(true), refus));
    if (!retenues.isEmpty())
        MessageDlgErreur(ui(), demande::EnvoisRetenus.arg(retenues.join(u", N° "_s)));
    if (!enErreur.isEmpty()) {
        QStringList codes;
        for (const int c : statutsEnErreur)
            codes << QString::number(c);
        const QString cause =
            u"le service API Urssaf a répondu en erreur (statut %1)"_s.arg(codes.join(u", "_s));
        // With nothing transmitted, one message names the cause for all. Otherwise it splits what
        // went from what failed.
        if (transmises.isEmpty())
            MessageDlgErreur(
                ui(), u"Aucune demande de paiement n'a été transmise : %1 pour chacune (factures N° %2). "
                      u"Réessayez ultérieurement ; si le problème persiste, contactez l'Urssaf."_s.arg(
                          cause, enErreur.join(u", N° "_s)));
        else
            MessageDlgErreur(
                ui(), u"%1 demande(s) de paiement transmise(s) (factures N° %2) ; %3 non transmise(s) : "
                      u"%4 (factures N° %5). Transmettez-les à nouveau plus tard."_s.arg(
                          QString::number(transmises.size()), transmises.join(u", N° "_s),
                          QString::number(enErreur.size()), cause, enErreur.join(u", N° "_s)));
    }
    if (MessageDlgInfoAsk(ui(), demande::VoirResultats.toString()))
        ui().showLog(demande::TitreResultats.toString(), log.path());
}

void EditeurDdePaiement::supprimer()
{
    if (m_page == Page::Detail) {
        MessageDlgErreur(ui(), demande::SupprimerPendantSaisie.toString());
        return;
    }
    if (m_liste.empty()) {
        MessageDlgErreur(ui(), demande::AucuneDemandeSupprimable.toString());
        throw SilentAbort{};
    }
    if (!MessageDlgInfoAsk(ui(), demande::ConfirmerSuppression.toString()))
        return;
    SuppressionDdePaiement();
}

void EditeurDdePaiement::SuppressionDdePaiement()
{
    const db::Row &row = *ligneCourante();
    const int id = row.integer(u"ID"_s);
    const int statut = row.integer(u"STATUTDEMANDE"_s);
    // Only requests with status 1 or 2 may be deleted.
    if (statut != 1 && statut != 2) {
        MessageDlgErreur(ui(), demande::SuppressionImpossible.toString());
        throw SilentAbort{};
    }
    // Every invoice of the request goes, so every one of them must still be ours: checked with the
    // removal, in its transaction.
    const QString refus = m_md.SpSuppDdePaiement(id, demande::SuppressionImpossible.toString());
    // An empty answer means the deletion went through; any text is the reason it was refused.
    if (!refus.isEmpty()) {
        MessageDlgErreur(ui(), refus);
        throw SilentAbort{};
    }
    // The request is gone, so relireSur falls back to the first row.
    relireSur(id, 0);
}

// --- History -------------------------------------------------------------------------------------------

void EditeurDdePaiement::ouvrirHistorique()
{
    if (m_page != Page::Liste) {
        MessageDlgErreur(ui(), demande::ModifierPendantSaisie.toString());
        return;
    }
    if (m_liste.empty()) {
        MessageDlgErreur(ui(), demande::HistoriqueListeVide.toString());
        throw SilentAbort{};
    }
    const db::Row &row = *ligneCourante();
    const QString num = row.text(u"NUMFACTURECLIENT"_s);
    // The history is looked up by the invoice number of the cursor row.
    std::vector<db::Row> historique = m_md.QrSAPDdePaiementRetour(num);
    if (historique.empty()) {
        MessageDlgInfo(ui(), demande::AucunHistorique.toString());
        throw SilentAbort{};
    }
    m_historique = std::move(historique);
    m_numFactHistorique = num;
    // The request ID, line and invoice are remembered for reparerIdentifiant, independent of where
    // the list moves.
    m_idHistorique = row.integer(u"ID"_s);
    m_ordreHistorique = row.integer(u"ORDER_ID"_s);
    m_page = Page::Historique;
}

void EditeurDdePaiement::reparerIdentifiant()
{
    if (m_page != Page::Historique)
        return;
    // The list may have moved since the history was shown: the repair goes to the row of the
    // invoice whose answers these are, never to the row the list now stands on.
    QString identifiant;
    for (const db::Row &r : m_historique) {
        // The first non-empty identifier in the history's order is taken; with none, nothing is
        // repaired.
        if (!r.text(u"IDDEMANDEDEPAIEMENT"_s).isEmpty()) {
            identifiant = r.text(u"IDDEMANDEDEPAIEMENT"_s);
            break;
        }
    }
    if (identifiant.isEmpty())
        return;
    if (m_md.reparerIdentifiant(m_idHistorique, m_ordreHistorique, m_numFactHistorique, identifiant)) {
        const db::Row *row = ligneCourante();
        // After a repair, the list is reread and kept on its current cursor row.
        relireSur(row ? row->integer(u"ID"_s) : 0, row ? row->integer(u"ORDER_ID"_s) : 0);
    }
}

void EditeurDdePaiement::retourListeDepuisHistorique()
{
    // The history rows stay in memory until the next ouvrirHistorique replaces them.
    m_page = Page::Liste;
}

} // namespace velora
