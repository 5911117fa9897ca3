#pragma once
// The waiting window shown around a long blocking call: the caller's text and a busy bar that
// becomes a progress bar once progress is reported.
//
//   { AttenteChargement attente(u"Chargement des factures..."_s, this); longCall(); }

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;

namespace velora {

class TFrmAttenteChargement : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAttenteChargement(QWidget *parent = nullptr);
    QLabel *LblAttente() const { return m_label; }
    QProgressBar *barre() const { return m_bar; }
    void setTexte(const QString &text);
    // `done` of `total` steps; a total of 0 or less goes back to the busy bar.
    void setProgression(int done, int total);
    // Repaints now: the caller blocks the event loop, so nothing else would draw the change.
    void peindre();

private:
    QLabel *m_label;
    QProgressBar *m_bar;
};

// Creates the window, shows it (not modal) and paints it once; destroys it when the scope ends,
// also when the call throws.
class AttenteChargement
{
public:
    AttenteChargement(const QString &text, QWidget *parent = nullptr);
    ~AttenteChargement();
    AttenteChargement(const AttenteChargement &) = delete;
    AttenteChargement &operator=(const AttenteChargement &) = delete;
    TFrmAttenteChargement *fenetre() const { return m_window.get(); }

private:
    std::unique_ptr<TFrmAttenteChargement> m_window;
};

} // namespace velora
