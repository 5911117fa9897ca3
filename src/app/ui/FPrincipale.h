#pragma once
// The home screen: three task tiles and a side menu; the program's only non-modal window. Each
// task opens a modal window while the main window waits, dimmed. The checks the tiles run before
// opening their window are core functions (app/Principale.h); this window only forwards.

#include "app/Principale.h"
#include "base/UserInterfacePort.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace velora {
class TMdBaseFactDev;
class UserInterfacePort;
} // namespace velora

namespace velora::ui {

class GlowButton;

// A side-menu entry: the icon centred in the compact width, the caption just after it, so the
// icon stays in place when the menu opens.
class BoutonMenu : public QAbstractButton
{
    Q_OBJECT
public:
    BoutonMenu(const QString &caption, const QIcon &icon, int largeurCompacte, QWidget *parent = nullptr);
    void setLibelleVisible(bool visible);
    bool libelleVisible() const { return m_libelle; }
    // Where the icon is drawn, in the button's coordinates.
    QRect zoneIcone() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter opens the entry, as a click does.
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_compact;
    bool m_libelle = false;
    bool m_survol = false;
};

class TFrmPrincipale : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LargeurClient = 753;
    static constexpr int HauteurClient = 465;
    static constexpr int LargeurMenuFerme = 50;
    static constexpr int ElargissementMenu = 140; // at 96 dots per inch
    static inline const QString IndicationBientot = QStringLiteral("Bientôt disponible");
    static inline const QString QuestionQuitter = QStringLiteral("Voulez-vous quitter Velora_SAP ?");

    // The task windows. An empty one leaves its tile or menu entry disabled with a hint.
    struct Taches
    {
        // Registration window, for the client ChoisirClientAInscrire gave (picked through the port).
        std::function<void(const ClientChoisi &)> inscrireClient;
        std::function<void()> ddePaiement;      // payment request window
        std::function<void()> infosDdePaiement; // request follow-up window
        std::function<void()> parametrage;
        std::function<void()> planning;
        std::function<void()> tableauDeBord;
        // Tile 3's foot: what changed since the follow-up was last opened; then the opening's mark.
        std::function<QString()> changementsSuivi;
        std::function<void()> suiviConsulte;
    };

    TFrmPrincipale(TMdBaseFactDev &md, UserInterfacePort &ui, const QString &publisherUrl, Taches taches = {},
                   QWidget *parent = nullptr);
    ~TFrmPrincipale() override;

    QWidget *pnlToolbar() const { return m_toolbar; }
    QToolButton *imgMenu() const { return m_imgMenu; }
    QWidget *SV() const { return m_sv; }
    QWidget *catMenuItems() const { return m_items; }
    BoutonMenu *boutonMenu(const QString &caption) const;
    GlowButton *BtnInscrireClient() const { return m_tuiles[0]; }
    GlowButton *AdvGlowButton2() const { return m_tuiles[1]; }
    GlowButton *BtnGestionClients() const { return m_tuiles[2]; }
    QLabel *libelleTuile(int index) const { return m_libelles[index]; }
    // The number the first tile shows at its foot: the clients not yet registered.
    int clientsAInscrire() const { return m_clientsAInscrire; }
    // What the third tile shows at its foot: the status changes since the follow-up was last opened.
    QString changementsSuivi() const { return m_changementsSuivi; }

    // The widening of the window when the menu opens: 140 pixels scaled to the screen.
    int elargissement() const;
    bool menuOuvert() const { return m_menuOuvert; }
    void setMenuOuvert(bool ouvert);
    // The menu's animation has reached its end.
    bool menuAuRepos() const;

    // One user action with the client area dimmed until it ends, however it ends.
    void executer(const std::function<void()> &action);
    bool assombri() const;

    // Tile and menu actions, as the buttons run them.
    void BtnInscrireClientClick();
    void AdvGlowButton2Click();
    void BtnGestionClientsClick();
    void ActAideExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Refused while an exchange runs: its worker and its window belong to this session.
    void closeEvent(QCloseEvent *event) override;
    // Enter opens the focused tile; the arrows move between tiles.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void construireBarre();
    void construireMenu();
    QWidget *construireTuiles();
    void construireDisposition(QWidget *zone);
    void construireVoile();
    void construireEchap();
    BoutonMenu *ajouterEntree(const QString &caption, int imageIndex, bool actif);
    void activerTuile(int index, bool actif);
    void suivreAnimation(int largeurMenu);
    void majClientsAInscrire();
    void majChangementsSuivi();

    TMdBaseFactDev &m_md;
    UserInterfacePort &m_ui;
    QString m_publisherUrl;
    Taches m_taches;
    QWidget *m_toolbar;
    QToolButton *m_imgMenu;
    QWidget *m_sv;
    QWidget *m_items;
    QWidget *m_voile;
    GlowButton *m_tuiles[3] = {};
    QLabel *m_libelles[3] = {};
    QList<BoutonMenu *> m_entrees;
    QVariantAnimation *m_animation;
    std::function<QPixmap(const QString &)> m_imageInscription;
    std::function<QPixmap(const QString &)> m_imageSuivi;
    QString m_changementsSuivi;
    int m_clientsAInscrire = 0;
    bool m_menuOuvert = false;
    bool m_centree = false;
    int m_largeurBase = LargeurClient;
};

} // namespace velora::ui
