#pragma once
// Registration of a private client with URSSAF.

#include "urssaf/UClasses.h"

namespace velora {

// The arguments of the registration call, all texts, as the registration window passes them.
struct ArgumentsInscription
{
    QString CliCode;
    QString ApiKey; // the access token
    QString Mail;
    QString Prenoms;
    QString NumeroTelephonePortable;
    QString NomUsage;
    QString NomNaissance;
    QString DepartementNaissance;
    QString DateNaissance; // dd/MM/yyyy
    QString LibelleCommuneNaissance;
    QString CodeCommuneNaissance;
    QString CodePaysNaissance;
    QString Titulaire;
    QString iban;
    QString bic;
    QString Civilite; // "1" Monsieur, "2" Madame
    QString CodePostal;
    QString LibelleCommune;
    QString NumeroVoie;
    QString LieuDit;
    QString LibelleVoie;
    QString LettreVoie;
    QString Complement;
    QString CodeTypeVoie;
    QString CodeCommune;
};

// Sends the registration; returns URSSAF's client identifier once stored on the client's record,
// the empty text in every other case (the user has been told why).
QString incrireclient(UrssafContext &context, const ArgumentsInscription &arguments);

// The JSON body of the registration, as sent, logged and stored.
QString corpsInscription(const ArgumentsInscription &arguments);

// Reads the error list of a refused registration (an array of {code, message, description}, or the
// single object a technical failure sends): one SAP_INSCLI_RETOUR row per error, saved at once, and
// the log lines. Throws velora::Error, before writing anything, when StrJson is not such JSON.
void ReadJSON(UrssafContext &context, const QString &StrJson, const QString &CliCode,
              const QString &StatutRetour, const QString &DataSend, const QString &NomFicLog, int StatutCode);

} // namespace velora
