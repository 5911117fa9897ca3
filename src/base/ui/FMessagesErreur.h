#pragma once

#include "base/ui/FMessageBase.h"

namespace velora::ui {

// Error dialog: one message, one "OK" button.
class TFrmMessagesErreur : public MessageDialogBase
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 544;
    static constexpr int DesignHeight = 196;
    static inline const QRect HTMLabel1Design{70, 24, 418, 54};

    explicit TFrmMessagesErreur(const QString &message, QWidget *parent = nullptr);

    QLabel *HTMLabel1 = nullptr;
    QPushButton *BtnOK = nullptr;

    // Shows the dialog modally; true when closed with "OK", false by the close box.
    static bool execute(const QString &message, QWidget *parent = nullptr);

protected:
    void applyGrowth() override;

private:
    QString m_lig1;
};

} // namespace velora::ui
