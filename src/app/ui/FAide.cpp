/*
 * Shows the user guide's Markdown pages from the Qt resources in a text browser placed in the base
 * form's content area. pages() lists every .md file in the guide folder, sorted by path, and
 * sommaire() gives the index page. The constructor hides the base form's save and cancel actions
 * and adds summary, back and optional online-manual actions. It wires back navigation and title
 * updates to the browser's history and source signals before it loads the first page.
 * NavigateurGuide narrows any picture wider than 620 pixels as it loads.
 */
#include "app/ui/FAide.h"

#include "base/ui/Icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

// The guide's folder inside the resources; the pictures sit beside it in ../screenshots.
const QString kDossierGuide = u":/aide/guide"_s;

// Pictures of wide windows are shown narrower than they are, so a page never scrolls sideways.
constexpr int kLargeurImageMax = 620;

// Only image resources are changed; pages and other resources come back exactly as the base
// browser loaded them.
class NavigateurGuide : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        QVariant data = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource)
            return data;
        // The loaded image may arrive as a QImage or as raw bytes, so both are tried before giving
        // up.
        QImage image = data.value<QImage>();
        if (image.isNull())
            image.loadFromData(data.toByteArray());
        if (image.isNull() || image.width() <= kLargeurImageMax)
            return data;
        // For example, a 1240 × 800 picture comes back as 620 × 400 because the ratio is kept,
        // while a 600-wide one is returned unchanged.
        return image.scaledToWidth(kLargeurImageMax, Qt::SmoothTransformation);
    }
};

} // namespace

QUrl TFrmAide::sommaire()
{
    return QUrl(u"qrc:/aide/guide/index.md"_s);
}

QList<QUrl> TFrmAide::pages()
{
    QList<QUrl> pages;
    // The folder is not searched recursively, so only files directly in it are listed.
    // ":/aide/guide/x.md" becomes "qrc:/aide/guide/x.md".
    QDirIterator it(kDossierGuide, {u"*.md"_s}, QDir::Files);
    while (it.hasNext())
        pages << QUrl(u"qrc"_s + it.next());
    // Sorting by path gives a stable order whatever order the iterator yields.
    std::sort(pages.begin(), pages.end(), [](const QUrl &a, const QUrl &b) { return a.path() < b.path(); });
    return pages;
}

TFrmAide::TFrmAide(QWidget *parent, const QUrl &page, std::function<void()> manuelEnLigne)
    : TFrmAjoutDataRef(parent), m_navigateur(new NavigateurGuide(content()))
{
    setObjectName(u"FrmAide"_s);
    m_navigateur->setObjectName(u"Navigateur"_s);
    m_navigateur->setOpenExternalLinks(true);
    m_navigateur->document()->setDocumentMargin(16);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigateur);

    // Nothing on this form is saved, so the inherited save and cancel actions are disabled and
    // their menu buttons are hidden when found.
    for (QAction *a : {ActSauvegarder(), ActAnnuler()}) {
        a->setEnabled(false);
        if (QAbstractButton *b = boutonMenu(a))
            b->hide();
    }
    m_sommaire = ajouterAction(u"SOMMAIRE"_s, QKeySequence(Qt::ALT | Qt::Key_Home), 1);
    m_precedent = ajouterAction(u"PRÉCÉDENT"_s, QKeySequence(Qt::ALT | Qt::Key_Left), 1);
    m_sommaire->setIcon(makeIcon(Icon::Help, listColour(ImageList::Black)));
    m_precedent->setIcon(makeIcon(Icon::Back, listColour(ImageList::Black)));
    // This starts disabled. The browser's backwardAvailable signal turns it on once the history
    // holds a page to go back to.
    m_precedent->setEnabled(false);
    if (manuelEnLigne) {
        m_manuel = ajouterAction(u"MANUEL EN LIGNE"_s, {}, 1);
        m_manuel->setIcon(makeIcon(Icon::Help, listColour(ImageList::Black)));
        connect(m_manuel, &QAction::triggered, this, std::move(manuelEnLigne));
    }
    // The index is loaded through the history, so PRÉCÉDENT can then return to the page the user
    // was reading.
    connect(m_sommaire, &QAction::triggered, this, [this] { m_navigateur->setSource(sommaire()); });
    connect(m_precedent, &QAction::triggered, m_navigateur, &QTextBrowser::backward);
    connect(m_navigateur, &QTextBrowser::backwardAvailable, m_precedent, &QAction::setEnabled);
    // The title bar names the page the user reads.
    connect(m_navigateur, &QTextBrowser::sourceChanged, this, [this] {
        // A page's title is its first heading.
        const QString titre = m_navigateur->document()->firstBlock().text().trimmed();
        // For example, a first block of "  Factures " gives "Guide d'utilisation - Factures", and
        // an empty one gives the bare title.
        lblTitle()->setText(titre.isEmpty() ? u"Guide d'utilisation"_s : u"Guide d'utilisation - "_s + titre);
    });

    setWindowTitle(u"Guide d'utilisation"_s);
    lblTitle()->setText(u"Guide d'utilisation"_s);
    resize(900, 640);
    // This is loaded last, after the sourceChanged connection, so the first page also sets the
    // title. MarkdownResource makes the page read as Markdown whatever its suffix.
    m_navigateur->setSource(page, QTextDocument::MarkdownResource);
}

} // namespace velora::ui
