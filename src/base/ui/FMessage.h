#pragma once
// The information and error dialogs: one message and one "OK" button. They differ only by their look
// (title, size, icon and its colour) and by the names their window and label have always had.

#include "base/ui/FMessageBase.h"

namespace velora::ui {

class TFrmMessage : public MessageDialogBase
{
    Q_OBJECT
public:
    enum class Genre { Information, Erreur };

    TFrmMessage(Genre genre, const QString &message, QWidget *parent = nullptr);

    Genre genre() const { return m_genre; }
    QLabel *messageLabel() const { return m_label; }
    QPushButton *BtnOK = nullptr;

protected:
    void applyGrowth() override;

private:
    Genre m_genre;
    QLabel *m_label = nullptr;
    QString m_lig1;
};

// The information dialog under the name windows and tests look it up by.
class TFrmMessageInfo : public TFrmMessage
{
    Q_OBJECT
public:
    explicit TFrmMessageInfo(const QString &message, QWidget *parent = nullptr)
        : TFrmMessage(Genre::Information, message, parent)
    {
    }
    QLabel *const LblMessage = messageLabel();

    // Shows the dialog modally; true when closed with "OK", false by the close box.
    static bool execute(const QString &message, QWidget *parent = nullptr);
};

// The error dialog under the name windows and tests look it up by.
class TFrmMessagesErreur : public TFrmMessage
{
    Q_OBJECT
public:
    explicit TFrmMessagesErreur(const QString &message, QWidget *parent = nullptr)
        : TFrmMessage(Genre::Erreur, message, parent)
    {
    }
    QLabel *const HTMLabel1 = messageLabel();

    // Shows the dialog modally; true when closed with "OK", false by the close box.
    static bool execute(const QString &message, QWidget *parent = nullptr);
};

} // namespace velora::ui
