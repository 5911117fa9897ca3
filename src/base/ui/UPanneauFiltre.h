#pragma once
// The search panel of a picker: a row of radio buttons that narrow the list, one of them checked at
// the start, over a row of search fields. A click on a radio button asks for the search again.

#include <QList>
#include <QWidget>

#include <initializer_list>

class QHBoxLayout;
class QLineEdit;
class QRadioButton;

namespace velora {

class PanneauFiltre : public QWidget
{
    Q_OBJECT
public:
    struct Choix
    {
        QString texte;
        QString nom; // the button's object name
    };

    PanneauFiltre(const QList<Choix> &choix, int coche, QWidget *parent);

    QRadioButton *bouton(int i) const { return m_boutons.at(i); }
    // The fields' row, side by side from the left; the fields are children of this panel.
    void ajouterChamps(std::initializer_list<QLineEdit *> champs);

signals:
    void choixClique();

private:
    QList<QRadioButton *> m_boutons;
    QHBoxLayout *m_champs;
};

} // namespace velora
