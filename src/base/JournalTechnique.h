#pragma once
// The technical journal: what the user is not shown but support needs, such as a database engine's
// own text behind a French message. One file per machine and folder, lines appended with their time.

#include <QString>

namespace velora {

inline constexpr QStringView NomJournalTechnique = u"log_erreurs_techniques.txt";

// The folder the journal goes to (the shared folder, beside the exchange logs); empty: no journal.
void definirJournalTechnique(const QString &dossier);
QString cheminJournalTechnique();

// Appends one entry. Never throws: a journal that cannot be written must not hide the error it
// records.
void journalTechnique(const QString &texte);

} // namespace velora
