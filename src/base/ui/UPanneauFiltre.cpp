/*
 * Builds the search panel as a column of two rows: the radio buttons, all in one exclusive group
 * with each click passed on as choixClique, then the row of fields that ajouterChamps fills later.
 */
#include "base/ui/UPanneauFiltre.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

PanneauFiltre::PanneauFiltre(const QList<Choix> &choix, int coche, QWidget *parent)
    : QWidget(parent), m_champs(new QHBoxLayout)
{
    setObjectName(u"PnlRecherche"_s);
    auto *radios = new QHBoxLayout;
    auto *groupe = new QButtonGroup(this);
    for (const Choix &c : choix) {
        auto *rb = new QRadioButton(c.texte, this);
        rb->setObjectName(c.nom);
        groupe->addButton(rb);
        radios->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &PanneauFiltre::choixClique);
        m_boutons << rb;
    }
    // `coche` must be a valid index into `choix`, so `choix` cannot be empty.
    m_boutons.at(coche)->setChecked(true);
    radios->addStretch(1);
    m_champs->setSpacing(0);

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(8, 8, 8, 6);
    colonne->addLayout(radios);
    colonne->addLayout(m_champs);
}

void PanneauFiltre::ajouterChamps(std::initializer_list<QLineEdit *> champs)
{
    for (QLineEdit *e : champs)
        m_champs->addWidget(e);
    // The stretch keeps the fields packed at the left; a second call would add its fields after
    // this stretch.
    m_champs->addStretch(1);
}

} // namespace velora
