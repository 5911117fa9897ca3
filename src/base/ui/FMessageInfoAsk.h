#pragma once

#include "base/ui/FMessageBase.h"

namespace velora::ui {

// Question dialog: two message lines and two buttons ("Oui" / "Non" unless given).
class TFrmMessageInfoAsk : public MessageDialogBase
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 545;
    static constexpr int DesignHeight = 187;
    static inline const QRect LblMessage1Design{70, 13, 431, 24};
    static inline const QRect LblMessage2Design{70, 42, 431, 24};

    TFrmMessageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                       const QString &bouton2, QWidget *parent = nullptr);

    QLabel *LblMessage1 = nullptr;
    QLabel *LblMessage2 = nullptr;
    QPushButton *BtnOui = nullptr;
    QPushButton *BtnNon = nullptr;

    // Shows the dialog modally; true only when the first button was chosen.
    static bool execute(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                        const QString &bouton2, QWidget *parent = nullptr);

protected:
    void applyGrowth() override;
    void escapePressed() override;

private:
    QString m_lig1;
    QString m_lig2;
};

} // namespace velora::ui
