#pragma once
// One text column of many rows, end to end in one string: a few bytes a row rather than a string
// object each, so tens of thousands of rows held for a search stay within a few megabytes.

#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace velora {

class ColonneTexte
{
public:
    void ajouter(const QVariant &valeur)
    {
        m_nul.push_back(valeur.isNull());
        if (!valeur.isNull())
            m_texte += valeur.toString();
        m_fin.push_back(int(m_texte.size()));
    }
    bool nul(int i) const { return m_nul[size_t(i)]; }
    QStringView valeur(int i) const
    {
        const int debut = i == 0 ? 0 : m_fin[size_t(i) - 1];
        return QStringView(m_texte).mid(debut, m_fin[size_t(i)] - debut);
    }
    // Whether row i holds `texte` (compared as it is); a NULL holds nothing.
    bool contient(int i, const QString &texte) const { return !nul(i) && valeur(i).contains(texte); }
    void finir() { m_texte.squeeze(); }

private:
    QString m_texte;
    std::vector<int> m_fin;
    std::vector<bool> m_nul;
};

} // namespace velora
