#pragma once
// The user guide, shown from the program's own resources: it reads offline, and the version shown
// is always the installed program's. Pages are Markdown with links between them and pictures of
// the windows; a link to the web opens in the browser.

#include "base/ui/FAjoutDataRef.h"

#include <QUrl>

#include <functional>

class QTextBrowser;

namespace velora::ui {

class TFrmAide : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // The guide's first page.
    static QUrl sommaire();
    // Every page of the guide, in the resources.
    static QList<QUrl> pages();

    // `manuelEnLigne`, when given, is offered as "MANUEL EN LIGNE": the publisher's printable manual.
    explicit TFrmAide(QWidget *parent = nullptr, const QUrl &page = sommaire(),
                      std::function<void()> manuelEnLigne = {});

    QTextBrowser *navigateur() const { return m_navigateur; }
    QAction *ActSommaire() const { return m_sommaire; }
    QAction *ActPrecedent() const { return m_precedent; }
    QAction *ActManuelEnLigne() const { return m_manuel; } // null when not offered

private:
    QTextBrowser *m_navigateur;
    QAction *m_sommaire;
    QAction *m_precedent;
    QAction *m_manuel = nullptr;
};

} // namespace velora::ui
