#pragma once

#include "base/ui/FMessageBase.h"

namespace velora::ui {

// Information dialog: one message, one "OK" button.
class TFrmMessageInfo : public MessageDialogBase
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 542;
    static constexpr int DesignHeight = 181;
    static inline const QRect LblMessageDesign{70, 20, 418, 30};

    explicit TFrmMessageInfo(const QString &message, QWidget *parent = nullptr);

    QLabel *LblMessage = nullptr;
    QPushButton *BtnOK = nullptr;

    // Shows the dialog modally; true when closed with "OK", false by the close box.
    static bool execute(const QString &message, QWidget *parent = nullptr);

protected:
    void applyGrowth() override;

private:
    QString m_lig1;
};

} // namespace velora::ui
