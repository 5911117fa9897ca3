/*
 * Builds the information and error dialogs from one class. A static look per kind supplies the
 * title, size, icon, colour, object names, the label's design rectangle and a growth rule, and
 * these are handed to MessageDialogBase. The constructor adds the label and a centred OK button
 * and keeps the raw message. The base class calls applyGrowth just before the first show, and
 * applyGrowth resizes the label and window through the kind's rule. execute wraps a modal run.
 */
#include "base/ui/FMessage.h"

#include "base/UMessageDlg.h"
#include "base/ui/UComponents.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

// What sets one kind of message dialog apart, in pixels of its design.
struct Apparence
{
    QString titre;
    int largeur;
    int hauteur;
    Icon icone;
    QColor couleur;
    QString nomFenetre;
    QString nomLabel;
    QRect label;
    MessageGrowth (*croissance)(const QString &);
};

// Function-local statics are built once, on the first call. Any genre other than Erreur gets the
// information look.
const Apparence &apparence(TFrmMessage::Genre genre)
{
    static const Apparence information{.titre = u"Information"_s,
                                       .largeur = 542,
                                       .hauteur = 181,
                                       .icone = Icon::Information,
                                       .couleur = colorFromDelphi(palette::HoverBlue),
                                       .nomFenetre = u"FrmMessageInfo"_s,
                                       .nomLabel = u"LblMessage"_s,
                                       .label = {70, 20, 418, 30},
                                       .croissance = &messageInfoGrowth};
    static const Apparence erreur{.titre = u"Erreur"_s,
                                  .largeur = 544,
                                  .hauteur = 196,
                                  .icone = Icon::Error,
                                  .couleur = QColor(200, 40, 40),
                                  .nomFenetre = u"FrmMessagesErreur"_s,
                                  .nomLabel = u"HTMLabel1"_s,
                                  .label = {70, 24, 418, 54},
                                  .croissance = &messageErreurGrowth};
    return genre == TFrmMessage::Genre::Erreur ? erreur : information;
}

} // namespace

// The look is needed in the initializer list because the base class takes it as arguments. Each
// call returns the same static object, so nothing is rebuilt.
TFrmMessage::TFrmMessage(Genre genre, const QString &message, QWidget *parent)
    : MessageDialogBase(apparence(genre).titre, apparence(genre).largeur, apparence(genre).hauteur,
                        apparence(genre).icone, apparence(genre).couleur, parent),
      m_genre(genre), m_lig1(message)
{
    const Apparence &a = apparence(genre);
    setObjectName(a.nomFenetre);
    m_label = addMessageLabel(a.nomLabel, a.label);
    m_label->setText(toRichText(message));
    // The button is centred: for the information look it sits (542 - 90) / 2 = 226 pixels from the
    // bar's left.
    BtnOK = addButton(u"BtnOK"_s, u"OK"_s, (a.largeur - ButtonWidth) / 2);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmMessage::applyGrowth()
{
    const Apparence &a = apparence(m_genre);
    // The growth rule gets the raw message, not the rich text that was set on the label.
    grow(m_label, a.label, a.croissance(m_lig1));
}

bool TFrmMessageInfo::execute(const QString &message, QWidget *parent)
{
    TFrmMessageInfo dialog(message, parent);
    // The dialog returns Accepted only through OK's accept. The close box and Escape both reject.
    return dialog.exec() == QDialog::Accepted;
}

bool TFrmMessagesErreur::execute(const QString &message, QWidget *parent)
{
    TFrmMessagesErreur dialog(message, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velora::ui
