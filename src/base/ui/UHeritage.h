#pragma once
// The frame every window base shares (title bar, side menu, keys seen before the controls), the
// navigation bar of the list windows, and CreerFicheSelect with its registry of open windows.

#include "base/UHeritage.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace velora {

// Title bar `pnlToolbar` (menu image `imgMenu`, title `lblTitle`), side menu `SV` holding the
// action list `catMenuItems`, and a white content area on the right.
class FramedDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LargeurMenuOuvert = 190;
    static constexpr int LargeurMenuFerme = 48;

    FramedDialog(QWidget *parent, QSize clientSize);
    ~FramedDialog() override;

    QWidget *pnlToolbar() const { return m_toolbar; }
    QToolButton *imgMenu() const { return m_imgMenu; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QWidget *SV() const { return m_sv; }
    QWidget *content() const { return m_content; }

    // Adds an action to the window (its shortcut works anywhere in it) and, when `group` is 1 or 2,
    // a button for it in that group of the side menu.
    QAction *ajouterAction(const QString &caption, const QKeySequence &shortcut = {}, int group = 0);
    // The side menu's button of an action, or null.
    QAbstractButton *boutonMenu(const QAction *action) const;

    bool menuOuvert() const { return m_menuOpen; }
    // The open menu's width: the design's, or what its longest caption needs.
    int largeurMenuOuvert() const;
    void setMenuOuvert(bool open);

signals:
    void menuBascule(bool open);

protected:
    // Keys reach the window before the focused control; true consumes the key.
    virtual bool previewKey(QWidget *receiver, QKeyEvent *event);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_toolbar;
    QToolButton *m_imgMenu;
    QLabel *m_lblTitle;
    QWidget *m_sv;
    QVBoxLayout *m_menuGroup1;
    QVBoxLayout *m_menuGroup2;
    QWidget *m_content;
    QVariantAnimation *m_animation;
    bool m_menuOpen = true;
    bool m_filtering = false;
};

// The four round buttons `BtnFirst`, `BtnPrior`, `BtnNext`, `BtnLast` under a grid, kept in step
// with the grid's current row through a RecordCursor.
class BarreNavigation : public QWidget
{
    Q_OBJECT
public:
    explicit BarreNavigation(QWidget *parent = nullptr);

    // Follows the view's model from now on (call again after the view's model changes).
    void lier(QAbstractItemView *view);

    const RecordCursor &curseur() const { return m_cursor; }
    QToolButton *BtnFirst() const { return m_first; }
    QToolButton *BtnPrior() const { return m_prior; }
    QToolButton *BtnNext() const { return m_next; }
    QToolButton *BtnLast() const { return m_last; }

    // ActionMajBoutons applied to the four buttons.
    void majBoutons();

private:
    void rouvrir();
    void deplacer(void (*action)(RecordCursor &));
    void suivreVue();

    QPointer<QAbstractItemView> m_view;
    QList<QMetaObject::Connection> m_links;
    RecordCursor m_cursor;
    QToolButton *m_first;
    QToolButton *m_prior;
    QToolButton *m_next;
    QToolButton *m_last;
};

// The windows opened by CreerFicheSelect, at most one per class. Owned by the application object,
// which hands it to whoever opens such windows.
class FichesOuvertes : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The program's list, owned by the application object and made on first use.
    static FichesOuvertes &application();
    QDialog *trouver(const QMetaObject &classe) const;
    void ajouter(QDialog *fiche);
    int nombre() const;

private:
    QList<QPointer<QDialog>> m_fiches;
};

// The steps of CreerFicheSelect: the open window of that class or a new one, then its modal run.
QDialog *trouverOuCreerFiche(FichesOuvertes &fiches, const QMetaObject &classe, bool selection,
                             const std::function<QDialog *()> &creer);
void montrerFicheModale(QDialog *fiche);

// Opens the window of that class modally (showing again the one already open, if any) and returns
// when it closes; `reference` designates the window meanwhile. The window releases itself when
// closed. A creation error leaves `reference` null and goes to the caller.
template <class T>
void CreerFicheSelect(
    FichesOuvertes &fiches, QPointer<T> &reference, bool selection,
    const std::function<T *()> &creer = [] { return new T(nullptr); })
{
    reference = nullptr;
    reference = static_cast<T *>(trouverOuCreerFiche(fiches, T::staticMetaObject, selection,
                                                     [&creer]() -> QDialog * { return creer(); }));
    montrerFicheModale(reference);
}

// The red mark a field shows beside itself ("Date saisie incorrecte", …), hidden until shown.
QLabel *creerMarqueErreur(QWidget *parent);
// Hides every error mark of the window.
void HideValidatorForm(QWidget *window);

// The cancel button of a detail page: ActionAnnuler, then the marks hidden and the list shown.
void ActionBtnAnnuler(UserInterfacePort &ui, DatasetEdite &dataset, QStackedWidget *pager, QWidget *window);
// Back to the list from a detail page, saving or cancelling a pending edit as the user chooses.
RetourListe ActionRetourListe(UserInterfacePort &ui, QWidget *window, bool HNouveau, QStackedWidget *pager,
                              const std::function<void()> &save, DatasetEdite &dataset, bool HWModification);

} // namespace velora
