/*
 * The error dialog built directly on MessageDialogBase: a red error icon, a taller label and a
 * centred OK button placed from its design constants. The raw message is kept so applyGrowth can
 * size the label and window through messageErreurGrowth before the first show. execute returns
 * whether OK closed the dialog.
 */
#include "base/ui/FMessagesErreur.h"

#include "base/UMessageDlg.h"
#include "base/ui/UComponents.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace velora::ui {

TFrmMessagesErreur::TFrmMessagesErreur(const QString &message, QWidget *parent)
    : MessageDialogBase(u"Erreur"_s, DesignWidth, DesignHeight, Icon::Error, QColor(200, 40, 40), parent),
      m_lig1(message)
{
    setObjectName(u"FrmMessagesErreur"_s);
    HTMLabel1 = addMessageLabel(u"HTMLabel1"_s, HTMLabel1Design);
    HTMLabel1->setText(toRichText(message));
    // The button is centred at (544 - 90) / 2 = 227.
    BtnOK = addButton(u"BtnOK"_s, u"OK"_s, (DesignWidth - ButtonWidth) / 2);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmMessagesErreur::applyGrowth()
{
    grow(HTMLabel1, HTMLabel1Design, messageErreurGrowth(m_lig1));
}

bool TFrmMessagesErreur::execute(const QString &message, QWidget *parent)
{
    TFrmMessagesErreur dialog(message, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velora::ui
