/*
 * A dialog with three length-limited fields: INSEE code, postal code and commune label. Each field
 * writes every change of its text into the TMdAjoutCommune record, under its column name. The
 * record starts a new entry when the window is built. Saving passes it the registration record,
 * which may be null; a refusal puts the focus on the field it names and keeps the window open.
 * Cancelling asks first, then discards the entry and rejects the dialog.
 */
#include "clients/ui/FAjoutCommune.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

TFrmAjoutCommune::TFrmAjoutCommune(db::Database &database, UserInterfacePort &ui,
                                   TMdInscrireClient *inscription, QWidget *parent)
    : TFrmAjoutDataRef(parent), m_ui(ui), m_md(database, ui), m_inscription(inscription),
      m_insee(new QLineEdit(content())), m_cp(new QLineEdit(content())), m_commune(new QLineEdit(content()))
{
    setObjectName(u"FrmAjoutCommune"_s);
    setWindowTitle(u"Création d'une commune de naissance absente du référentiel"_s);
    lblTitle()->setText(u"Création d'une commune de naissance"_s);
    resize(620, 300);

    // One row per field gives its object name, maximum length, tooltip, label and the record
    // column its text goes to, so the loop below builds all three alike.
    const struct
    {
        QLineEdit *edit;
        const char *name;
        int max;
        QString label;
        QString hint;
        const char *colonne;
    } champs[] = {
        {m_insee, "EdCodeInsee", 5, u"Code INSEE *"_s,
         u"Saisir le code INSEE de la commune (ce code doit comporter 5 caractères)"_s, "CODE"},
        {m_cp, "EdCodePostal", 5, u"Code postal *"_s,
         u"Saisir le code postal de la commune (ce code doit comporter 5 caractères)"_s, "CODE_POSTAL"},
        {m_commune, "EdSAPCommune", 64, u"Libellé commune *"_s, u"Saisir le libellé de la commune"_s,
         "LIBELLE_COMMUNE"},
    };
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    for (const auto &c : champs) {
        c.edit->setObjectName(QString::fromLatin1(c.name));
        c.edit->setMaxLength(c.max);
        c.edit->setToolTip(c.hint);
        // Width follows the maximum length: the two 5-character codes get 90 pixels, the
        // 64-character label 380.
        c.edit->setFixedWidth(c.max > 5 ? 380 : 90);
        const QString colonne = QString::fromLatin1(c.colonne);
        // The column name is a local copy captured by value, so the lambda keeps its own after the
        // loop moves on.
        connect(c.edit, &QLineEdit::textChanged, this,
                [this, colonne](const QString &t) { m_md.setTexte(colonne, t); });
        form->addRow(c.label, c.edit);
    }
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(new QLabel(u"* Champs obligatoires"_s, content()));

    // The record starts on a new, empty entry; the fields are empty too, so both agree before any
    // typing.
    m_md.nouveau();
    connect(ActSauvegarder(), &QAction::triggered, this, &TFrmAjoutCommune::ActSauvegarderExecute);
    connect(ActAnnuler(), &QAction::triggered, this, &TFrmAjoutCommune::ActAnnulerExecute);
}

void TFrmAjoutCommune::ActSauvegarderExecute()
{
    // The flag is set inside the action and accept runs only after runAction has returned, so a
    // failing save leaves it false and the window open.
    bool fermer = false;
    runAction(m_ui, [this, &fermer] {
        if (const auto refus = m_md.sauvegarder(m_inscription)) {
            // The refusal names a field by the object name set in the loop above, such as
            // EdCodeInsee.
            if (QWidget *w = findChild<QWidget *>(refus->champ))
                w->setFocus();
            return;
        }
        fermer = true;
    });
    if (fermer)
        accept();
}

void TFrmAjoutCommune::ActAnnulerExecute()
{
    // A "no" leaves both the entry and the window as they are.
    if (!MessageDlgInfoAsk(m_ui, inscription::AnnulerSaisie.toString()))
        return;
    m_md.annuler();
    reject();
}

} // namespace velora
