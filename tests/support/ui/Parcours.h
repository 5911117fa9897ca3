#pragma once
// A user's path through the real windows: each step waits for a modal window on screen (the one
// QApplication::activeModalWidget() gives), then acts on it as a user would, with the mouse and the
// keyboard. The path is started before the click that opens its first window and runs inside the
// windows' own event loops; a step that waits too long closes every modal window, so that a test
// that fails ends instead of hanging.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QTimer;
class QWidget;

namespace velora::test {

class Parcours : public QObject
{
    Q_OBJECT
public:
    using Attente = std::function<bool(QWidget *)>;
    using Geste = std::function<void(QWidget *)>;

    explicit Parcours(int delaiEtapeMs = 30000, QObject *parent = nullptr);

    // A step: once `attente` holds for the modal window on top, `geste` acts on it.
    Parcours &puis(const QString &etape, Attente attente, Geste geste);
    // A step on the modal window of that title.
    Parcours &fenetre(const QString &titre, Geste geste);
    // A message dialog whose text contains `texte`, answered by clicking `bouton`.
    Parcours &message(const QString &texte, const QString &bouton);

    void demarrer();
    bool termine() const { return m_suivante >= m_etapes.size() && m_erreur.isEmpty(); }
    // What went wrong: the step waited for and the windows on screen; empty while all is well.
    QString erreur() const { return m_erreur; }
    // The texts of the message dialogs met on the way, in order.
    const QStringList &messages() const { return m_messages; }

    // Stops at the first failure inside a step's gesture (a button missing, a check that failed).
    void echec(const QString &raison);

private:
    void avancer();
    void toutFermer();

    struct Etape
    {
        QString nom;
        Attente attente;
        Geste geste;
    };
    QList<Etape> m_etapes;
    qsizetype m_suivante = 0;
    int m_delai;
    qint64 m_debutAttente = 0;
    QPointer<QWidget> m_precedente;
    QTimer *m_minuterie;
    QString m_erreur;
    QStringList m_messages;
    bool m_precedenteFinie = true;
};

// The text of the window as a user reads it: its title and its labels, rich text made plain.
QString texteFenetre(QWidget *fenetre);
// The visible button of the window whose text is `texte` (the mnemonic's & left out), or null.
QAbstractButton *bouton(QWidget *fenetre, const QString &texte);
// Clicks that button with the mouse; false when the window shows none enabled.
bool cliquer(QWidget *fenetre, const QString &texte);
// A short description of the modal window on top, for failure messages.
QString decrireFenetres();
// The texts the window shows cut short: a button or a one-line label narrower than its text, a grid
// column narrower than its header. Each as "kind: text (needed > given)".
QStringList textesCoupes(QWidget *fenetre);

} // namespace velora::test
