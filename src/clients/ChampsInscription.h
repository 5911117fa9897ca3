#pragma once
// The registration window's fields and the CLI_SAP columns behind them, for the record and the
// `register --from` file. Header only: the file's reader is also built without this subsystem.

#include <QString>
#include <QStringList>

#include <vector>

namespace velora {

// A field or column: its key (the CLI_SAP column, or the name of a field never stored), its label as
// the user reads it, its control, and the column's size for a typed text (0 otherwise).
struct ChampInscription
{
    QString colonne;
    QString libelle;
    QString controle;
    int largeur = 0;
    bool stocke = true; // a column of CLI_SAP
    bool saisi = true;  // typed in the window, hence a key of the data file
};

// Every field and column in the form's order.
inline const std::vector<ChampInscription> &ChampsFormulaireInscription()
{
    using namespace Qt::StringLiterals;
    static const std::vector<ChampInscription> champs = {
        {u"CLI_CODE"_s, {}, {}, 0, true, false},
        {u"ID_CLIENT_URSSAF"_s, {}, {}, 0, true, false},
        {u"CIVILITE"_s, u"Civilité"_s, u"RbCliCiv1"_s, 0},
        {u"NOMNAISSANCE"_s, u"Nom de naissance"_s, u"EdSAPNomNaiss"_s, 80},
        {u"NOMUSAGE"_s, u"Nom d'usage"_s, u"EdSAPNomUsage"_s, 80},
        {u"PRENOMS"_s, u"Prénoms"_s, u"EdSAPPrenoms"_s, 80},
        {u"DATENAISSANCE"_s, u"Date de naissance"_s, u"EdSAPDateNaiss"_s, 0},
        {u"CODEPAYSNAISSANCE"_s, u"Pays de naissance"_s, u"EdSAPPaysNaiss"_s, 5},
        {u"LIBPAYSNAISSANCE"_s, u"Pays de naissance"_s, u"EdSAPPaysNaiss"_s, 50},
        {u"DEPARTEMENTNAISSANCE"_s, {}, {}, 0, true, false},
        {u"CODECOMMUNENAISSANCE"_s, {}, {}, 0, true, false},
        {u"LIBELLECOMMUNENAISSANCE"_s, u"Commune de naissance"_s, u"EdSAPCommuneNaiss"_s, 50},
        {u"TELEPHONEPORTABLE"_s, u"Téléphone portable"_s, u"EdSAPTelPort"_s, 12},
        {u"ADRESSEMAIL"_s, u"Courriel"_s, u"EdSAPMail"_s, 100},
        {u"CONFIRMER_MAIL"_s, u"Confirmer le courriel"_s, u"EdConfirmerMail"_s, 0, false, true},
        {u"NUMEROVOIE"_s, u"Numéro de voie"_s, u"EdSAPNumVoie"_s, 20},
        {u"LETTREVOIE"_s, u"Mention"_s, u"EdSAPLettreVoie"_s, 1},
        {u"CODETYPEVOIE"_s, u"Type de voie"_s, u"EdSAPTypeVoie"_s, 4},
        {u"LIBELLEVOIE"_s, u"Libellé de voie"_s, u"EdSAPLibelleVoie"_s, 28},
        {u"COMPLEMENT"_s, u"Complément"_s, u"EdSAPComplement"_s, 38},
        {u"LIEUDIT"_s, u"Lieu-dit"_s, u"EdSAPLieuDit"_s, 38},
        {u"FORCER_CP"_s, u"Forcer le code postal et la commune"_s, u"CbxForcerCP"_s, 0},
        {u"CODEPOSTAL"_s, u"Code postal"_s, u"EdCodePostal"_s, 5},
        {u"LIBELLECOMMUNE"_s, u"Commune"_s, u"EdVille"_s, 50},
        {u"CODECOMMUNE"_s, {}, {}, 0, true, false},
        {u"CODEPAYS"_s, {}, {}, 0, true, false},
        {u"ACTIF"_s, {}, {}, 0, true, false},
        {u"IBAN"_s, u"IBAN"_s, u"EdSAPIBAN"_s, 0, false, true},
        {u"BIC"_s, u"BIC"_s, u"EdSAPBIC"_s, 0, false, true},
        {u"TITULAIRE"_s, u"Titulaire du compte"_s, u"EdSAPTitulaire"_s, 0, false, true},
    };
    return champs;
}

// The field of a key, nullptr for an unknown one.
inline const ChampInscription *ChampFormulaireInscription(const QString &cle)
{
    for (const ChampInscription &c : ChampsFormulaireInscription())
        if (c.colonne == cle)
            return &c;
    return nullptr;
}

// The keys the user types, which are those of the data file.
inline const QStringList &ClesSaisiesInscription()
{
    static const QStringList cles = [] {
        QStringList l;
        for (const ChampInscription &c : ChampsFormulaireInscription())
            if (c.saisi)
                l << c.colonne;
        return l;
    }();
    return cles;
}

} // namespace velora
