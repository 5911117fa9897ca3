#pragma once
// The waiting window shown around a long blocking call.
//
//   { AttenteChargement attente(u"Chargement des factures..."_s, this); longCall(); }

#include <QDialog>

#include <memory>

class QLabel;

namespace velora {

class TFrmAttenteChargement : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAttenteChargement(QWidget *parent = nullptr);
    QLabel *LblAttente() const { return m_label; }
    void setTexte(const QString &text);

private:
    QLabel *m_label;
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
