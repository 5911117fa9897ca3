/*
 * Builds the editor base: a save and a cancel action plus a "FERMER" action wired to close().
 * Change tracking compares snapshots: valeurs() reads every field of the content into widget/value
 * pairs, prendreInstantane() stores them, and modifie() compares a fresh reading against that
 * store. Each way out reaches reject(), which asks abandonnerModifications() only when modifie()
 * is true. Because QDialog turns a close into reject() and ignores the close while the dialog
 * stays visible, a refusal keeps the window open.
 */
#include "base/ui/FAjoutDataRef.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace velora {

TFrmAjoutDataRef::TFrmAjoutDataRef(QWidget *parent)
    : FramedDialog(parent, QSize(866, 484)),
      m_sauvegarder(ajouterAction(u"SAUVEGARDER"_s, QKeySequence(Qt::CTRL | Qt::Key_Insert), 1)),
      m_annuler(ajouterAction(u"ANNULER"_s, QKeySequence(Qt::CTRL | Qt::Key_M), 1)),
      m_fermer(ajouterAction(u"FERMER"_s, {}, 2))
{
    m_sauvegarder->setObjectName(u"ActSauvegarder"_s);
    m_annuler->setObjectName(u"ActAnnuler"_s);
    m_fermer->setObjectName(u"ActFermer"_s);
    // close() goes through QDialog's close event, which calls reject(), so "FERMER" meets the same
    // change check as the close box.
    connect(m_fermer, &QAction::triggered, this, &QDialog::close);
}

QList<QPair<QPointer<QWidget>, QVariant>> TFrmAjoutDataRef::valeurs() const
{
    QList<QPair<QPointer<QWidget>, QVariant>> result;
    // findChildren searches recursively, so fields nested inside group boxes or pages are read
    // too.
    for (QWidget *w : content()->findChildren<QWidget *>()) {
        if (w->property("veloraHorsInstantane").toBool())
            continue;
        QVariant v;
        // The combo box is tested first: an editable combo holds a QLineEdit child, which is
        // skipped below so that the value is not counted twice.
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            v = combo->currentText();
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // The edit of a list or a spin box counts through its owner.
            if (qobject_cast<QComboBox *>(w->parentWidget()) ||
                qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            v = edit->text();
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            v = spin->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable()) {
            v = button->isChecked();
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            v = plain->toPlainText();
        } else if (auto *text = qobject_cast<QTextEdit *>(w)) {
            v = text->toPlainText();
        } else {
            continue;
        }
        result.append({w, v});
    }
    return result;
}

void TFrmAjoutDataRef::prendreInstantane()
{
    m_instantane = valeurs();
}

// Only fields present now are walked, so a field deleted since the snapshot never reports a
// change. For example, a snapshot "" followed by typing "A" and then erasing it reads "" again,
// which is no change.
bool TFrmAjoutDataRef::modifie() const
{
    const auto actuelles = valeurs();
    for (const auto &[w, v] : actuelles) {
        // Fields are matched by widget identity, one linear search per current field.
        const auto avant = std::find_if(m_instantane.cbegin(), m_instantane.cend(),
                                        [w = w](const auto &p) { return p.first == w; });
        // A field made after the snapshot counts once it holds something.
        if (avant == m_instantane.cend()
                ? (v.typeId() == QMetaType::Bool ? v.toBool() : !v.toString().isEmpty())
                : avant->second != v)
            return true;
    }
    return false;
}

void TFrmAjoutDataRef::reject()
{
    // Returning without QDialog::reject() leaves the dialog visible; a pending close event is then
    // ignored.
    if (modifie() && !abandonnerModifications())
        return;
    QDialog::reject();
}

void TFrmAjoutDataRef::fermerSansQuestion()
{
    // Skips modifie(): it is meant for after a save or after the descendant's own question.
    QDialog::reject();
}

bool TFrmAjoutDataRef::previewKey(QWidget *, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only bare Enter or keypad Enter saves; Shift, Ctrl or Alt leaves the key unhandled here.
        if (event->modifiers() & ~Qt::KeypadModifier)
            return false;
        // This only fires the save action; the dialog stays open unless the descendant's handler
        // closes it.
        m_sauvegarder->trigger();
        return true;
    case Qt::Key_Escape:
        // close() rather than reject(), so Escape takes the same path as the close box.
        close();
        return true;
    default:
        return false;
    }
}

} // namespace velora
