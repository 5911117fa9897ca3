#pragma once
// The document information of a PDF file written by Qt, completed after the fact: Qt's writer fills
// only the title and the creator, and readers show the author and the subject from that dictionary.

#include <QString>

namespace velora {

struct InfosPdf
{
    QString titre;
    QString auteur;
    QString sujet;
    QString createur;
};

// Appends to the file an update (as PDF allows, the file before it unchanged) whose document
// information carries these texts, the creation date and the producer kept. Throws velora::Error with
// a French message when the file is not a PDF of that kind or cannot be written.
void completerInfosPdf(const QString &chemin, const InfosPdf &infos);

} // namespace velora
