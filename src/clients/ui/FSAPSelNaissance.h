#pragma once
// What the birth-country and birth-commune pickers share: a row of search fields, each over the list
// column it searches and as wide, the last one taking the width the side menu gives back; the search
// runs again at each key, and its first row is made current.

#include "base/ui/FSelection_Aide.h"

#include <QStringList>

#include <vector>

class QLineEdit;
class QStandardItemModel;

namespace velora {

class TFrmSAPSelNaissance : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    void rechercher();

protected:
    // One search field and the list column under it.
    struct Colonne
    {
        const char *champ; // the field's object name
        int longueur;      // the most characters it takes
        QString aide;      // its tooltip
        int largeur;       // of the field and the column, in pixels at 96 dpi
        QString entete;    // the column's header
    };

    TFrmSAPSelNaissance(const QString &nom, const QString &titre, const std::vector<Colonne> &colonnes,
                        QWidget *parent);

    QLineEdit *champ(int i) const { return m_champs.at(i); }
    // The rows matching the fields, each as the texts of its columns; the picker keeps its rows.
    virtual std::vector<QStringList> chercher() = 0;

    void showEvent(QShowEvent *event) override;

private:
    void largeurs(bool menuOuvert);

    QStandardItemModel *m_model;
    std::vector<int> m_largeurs;
    QList<QLineEdit *> m_champs;
};

} // namespace velora
