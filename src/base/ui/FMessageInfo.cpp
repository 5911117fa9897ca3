/*
 * The information dialog built directly on MessageDialogBase. The constructor places the message
 * label and a centred OK button from the design constants and keeps the raw message. applyGrowth
 * sizes the label and window once, before the first show. execute runs the dialog modally and
 * reports whether OK closed it.
 */
#include "base/ui/FMessageInfo.h"

#include "base/UMessageDlg.h"
#include "base/ui/UComponents.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace velora::ui {

TFrmMessageInfo::TFrmMessageInfo(const QString &message, QWidget *parent)
    : MessageDialogBase(u"Information"_s, DesignWidth, DesignHeight, Icon::Information,
                        colorFromDelphi(palette::HoverBlue), parent),
      m_lig1(message)
{
    setObjectName(u"FrmMessageInfo"_s);
    LblMessage = addMessageLabel(u"LblMessage"_s, LblMessageDesign);
    LblMessage->setText(toRichText(message));
    BtnOK = addButton(u"BtnOK"_s, u"OK"_s, (DesignWidth - ButtonWidth) / 2);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmMessageInfo::applyGrowth()
{
    grow(LblMessage, LblMessageDesign, messageInfoGrowth(m_lig1));
}

bool TFrmMessageInfo::execute(const QString &message, QWidget *parent)
{
    TFrmMessageInfo dialog(message, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velora::ui
