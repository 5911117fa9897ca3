#pragma once
// The list/detail window base: a list page (grid and navigation buttons) and a detail page whose
// content the descendant supplies, with "Retour à la liste", "Enregistrer" and "Annuler".

#include "base/ui/UHeritage.h"

class QPushButton;
class QTableView;

namespace velora {

class TFrmListeDetail : public FramedDialog
{
    Q_OBJECT
public:
    explicit TFrmListeDetail(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model);

    QStackedWidget *PgControl() const { return m_pager; }
    QWidget *TabListe() const { return m_liste; }
    QWidget *TabDetail() const { return m_detail; }
    // Where the descendant puts its detail fields.
    QWidget *detailContenu() const { return m_detailContent; }
    QTableView *DbgListe() const { return m_grid; }
    BarreNavigation *navigation() const { return m_navigation; }
    QPushButton *BtnRetourListe() const { return m_retour; }
    QPushButton *BtnEnregistrer() const { return m_enregistrer; }
    QPushButton *BtnAnnuler() const { return m_btnAnnuler; }
    QAction *ActCreer() const { return m_creer; }
    QAction *ActModifier() const { return m_modifier; }
    QAction *ActSupprimer() const { return m_supprimer; }
    QAction *ActFermer() const { return m_fermer; }

    void afficherListe();
    void afficherDetail();

protected:
    void showEvent(QShowEvent *event) override;
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;

private:
    void ajusterLibelle(bool menuOuvert);

    QStackedWidget *m_pager;
    QWidget *m_liste;
    QWidget *m_detail;
    QWidget *m_detailContent;
    QTableView *m_grid;
    BarreNavigation *m_navigation;
    QPushButton *m_retour;
    QPushButton *m_enregistrer;
    QPushButton *m_btnAnnuler;
    QAction *m_creer;
    QAction *m_modifier;
    QAction *m_supprimer;
    QAction *m_fermer;
};

} // namespace velora
