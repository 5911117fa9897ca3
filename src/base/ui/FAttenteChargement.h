#pragma once
// The waiting window shown around a long blocking call: the caller's text and a busy bar that
// becomes a progress bar once progress is reported. Around an exchange it also offers "Annuler", or
// says why the exchange cannot be stopped.
//
//   { AttenteChargement attente(u"Chargement des factures..."_s, this); longCall(); }

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velora {

class TFrmAttenteChargement : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAttenteChargement(QWidget *parent = nullptr);
    QLabel *LblAttente() const { return m_label; }
    QProgressBar *barre() const { return m_bar; }
    QPushButton *BtnAnnuler() const { return m_annuler; }
    QLabel *LblNonAnnulable() const { return m_note; }
    void setTexte(const QString &text);
    // "Annuler" shown, calling `annuler` once when pressed (or on Escape).
    void proposerAnnulation(std::function<void()> annuler);
    // Nothing can stop what runs now: the window says so (`note`) instead of offering "Annuler".
    void interdireAnnulation(const QString &note);
    // Neither the button nor the note.
    void retirerAnnulation();
    // `done` of `total` steps; a total of 0 or less goes back to the busy bar.
    void setProgression(int done, int total);
    // Repaints now: the caller blocks the event loop, so nothing else would draw the change.
    void peindre();

protected:
    // Escape means "Annuler" when it is offered; the window never closes itself.
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ajuster();

    QLabel *m_label;
    QProgressBar *m_bar;
    QLabel *m_note;
    QPushButton *m_annuler;
    std::function<void()> m_onAnnuler;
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
