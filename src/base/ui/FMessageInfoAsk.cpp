/*
 * A question dialog with two message labels and two buttons, whose captions fall back to Oui and
 * Non when empty. The first button accepts and the second rejects, and Escape clicks the second,
 * so execute is true only for the first. applyGrowth takes one rule from both lines and applies
 * it: it may hide the second label and switch the first to Arial. It then scales both labels from
 * their design heights, shifts the second, and grows the window and panel.
 */
#include "base/ui/FMessageInfoAsk.h"

#include "base/UMessageDlg.h"
#include "base/ui/UComponents.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace velora::ui {

TFrmMessageInfoAsk::TFrmMessageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                                       const QString &bouton2, QWidget *parent)
    : MessageDialogBase(u"Confirmation"_s, DesignWidth, DesignHeight, Icon::Question,
                        colorFromDelphi(palette::Accent), parent),
      m_lig1(ligne1), m_lig2(ligne2)
{
    setObjectName(u"FrmMessageInfoAsk"_s);
    LblMessage1 = addMessageLabel(u"LblMessage1"_s, LblMessage1Design);
    LblMessage1->setText(toRichText(ligne1));
    LblMessage2 = addMessageLabel(u"LblMessage2"_s, LblMessage2Design);
    LblMessage2->setText(toRichText(ligne2));
    // The designed lefts are 148 and 300. fitButtons repositions both buttons side by side if
    // either caption needs more than 90 pixels.
    BtnOui = addButton(u"BtnOui"_s, bouton1.isEmpty() ? u"Oui"_s : bouton1, 148);
    BtnNon = addButton(u"BtnNon"_s, bouton2.isEmpty() ? u"Non"_s : bouton2, 300);
    connect(BtnOui, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnNon, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmMessageInfoAsk::applyGrowth()
{
    const MessageAskGrowth g = messageInfoAskGrowth(m_lig1, m_lig2);
    if (g.label2Hidden)
        LblMessage2->hide();
    if (g.label1Arial) {
        QFont f = LblMessage1->font();
        f.setFamilies({u"Arial"_s});
        LblMessage1->setFont(f);
    }
    QRect r1 = LblMessage1->geometry();
    // Heights come from the design: a factor of 2 makes the first label 48 pixels.
    r1.setHeight(LblMessage1Design.height() * g.label1Factor);
    LblMessage1->setGeometry(r1);
    QRect r2 = LblMessage2->geometry();
    r2.setHeight(LblMessage2Design.height() * g.label2Factor);
    // The shift is applied even when the label has been hidden.
    r2.translate(0, g.label2Shift);
    LblMessage2->setGeometry(r2);
    grow(g.clientHeightAdd, g.panelHeightAdd);
}

void TFrmMessageInfoAsk::escapePressed()
{
    // Escape goes through BtnNon's clicked signal, which is connected to reject.
    BtnNon->click();
}

bool TFrmMessageInfoAsk::execute(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                                 const QString &bouton2, QWidget *parent)
{
    TFrmMessageInfoAsk dialog(ligne1, ligne2, bouton1, bouton2, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velora::ui
