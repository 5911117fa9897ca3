/*
 * Dialog for typing a credit note number. The field is capped at LongueurNumFact characters.
 * Saving runs ControleNumFact against the database: a refusal is shown and the dialog stays open,
 * otherwise the dialog is accepted. SaisieNumFact runs the dialog modally and returns the typed
 * text only when it was accepted.
 */
#include "invoices/ui/FNumFact.h"

#include "base/UserInterfacePort.h"
#include "invoices/MNumFact.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

TFrmNumFact::TFrmNumFact(UserInterfacePort &ui, db::Database &db, const QString &type, QWidget *parent)
    : TFrmHSaisieCode(parent), m_ui(ui), m_db(db), m_type(type), m_numero(new QLineEdit(content()))
{
    m_numero->setObjectName(u"EdNumero"_s);
    m_numero->setMaxLength(LongueurNumFact);
    auto *label = new QLabel(u"Numéro *"_s, content());
    label->setObjectName(u"LblNumero"_s);
    label->setBuddy(m_numero);
    auto *form = new QFormLayout;
    form->addRow(label, m_numero);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(form);
    layout->addStretch(1);

    // The window caption and the heading both depend on the credit note type, through two separate
    // helpers.
    setWindowTitle(CaptionNumFact(type));
    lblTitle()->setText(TitreNumFact(type));
    connect(ActSauvegarder(), &QAction::triggered, this, &TFrmNumFact::ActSauvegarderExecute);
    // "ANNULER" is deliberately inert here: only Escape or the close box cancel.
}

QString TFrmNumFact::numero() const
{
    return m_numero->text();
}

void TFrmNumFact::showEvent(QShowEvent *event)
{
    TFrmHSaisieCode::showEvent(event);
    // Focus is set after the base class has shown the window, so the number field gets the
    // keyboard first.
    m_numero->setFocus();
}

void TFrmNumFact::ActSauvegarderExecute()
{
    runAction(m_ui, [this] {
        // A refusal text from ControleNumFact blocks saving; when it returns none, the number is
        // accepted as typed.
        if (const auto refus = ControleNumFact(m_db, m_numero->text())) {
            MessageDlgErreur(m_ui, *refus);
            m_numero->setFocus();
            return;
        }
        accept();
    });
}

QString SaisieNumFact(UserInterfacePort &ui, db::Database &db, const QString &type, QWidget *parent)
{
    TFrmNumFact fenetre(ui, db, type, parent);
    // An empty result means the dialog was closed without saving.
    return fenetre.exec() == QDialog::Accepted ? fenetre.numero() : QString();
}

} // namespace velora
