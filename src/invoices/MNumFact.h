#pragma once
// The checks on a credit-note number typed by the user, and the captions of the two credit-note
// pickers, which follow the document type ("AV" credit note, "AA" deposit credit note).

#include <QString>
#include <QStringView>

#include <optional>

namespace velora {

namespace db {
class Database;
}

inline constexpr QStringView TexteSaisieObligatoire = u"Saisie obligatoire";
inline constexpr QStringView TexteNumFactureExiste = u"Ce numéro de facture existe déjà";
inline constexpr QStringView TexteNumDevisExiste = u"Ce numéro de devis existe déjà";
inline constexpr QStringView TexteNumAvoirExiste = u"Ce numéro de facture d'avoir existe déjà";
inline constexpr QStringView TexteNumBdcExiste = u"Ce numéro de bon de commande existe déjà";
inline constexpr QStringView TexteNumAcompteExiste = u"Ce N° de la facture d'acompte existe déjà";
inline constexpr QStringView TexteNumCdeFournisseurExiste = u"Ce N° de la commande fournisseur existe déjà";
inline constexpr QStringView TexteCaracteresInterdits = u"La saisie des caractères '/' ou '\\' est interdite";
inline constexpr QStringView TexteDateAvoirObligatoire =
    u"La date de l'avoir est obligatoire, veuillez vérifier votre saisie";

inline constexpr int LongueurNumFact = 7;

// Why `numero` cannot be given to a new credit note, or nullopt when it can. Checks in order: empty,
// already borne by a document (FACTDEV, then for other document types FACTACT and FOU_BDC), "/" or
// "\". Database errors go to the caller.
std::optional<QString> ControleNumFact(db::Database &db, const QString &numero);

// Window titles and captions by document type; any type other than "AA" reads as a credit note.
QString TitreSelectionDateFact(const QString &type);
QString TitreNumFact(const QString &type);
QString CaptionNumFact(const QString &type);

} // namespace velora
