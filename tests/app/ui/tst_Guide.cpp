// The user guide as the help window shows it, from the program's resources: every page loads with a
// title, every link leads to a page (and its anchor) of the guide or to the web, every picture loads,
// and every page can be reached from the contents.
#include "app/ui/FAide.h"
#include "base/ui/UComponents.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using namespace velora;
using namespace velora::ui;

namespace {

struct Renvois
{
    QList<QUrl> liens;
    QStringList images;
};

Renvois renvois(const QTextDocument &doc)
{
    Renvois r;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                r.images << f.toImageFormat().name();
            else if (f.isAnchor() && !f.anchorHref().isEmpty())
                r.liens << QUrl(f.anchorHref());
        }
    }
    return r;
}

bool ancreExiste(const QTextDocument &doc, const QString &ancre)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(ancre))
                return true;
    return false;
}

} // namespace

class TestGuide : public QObject
{
    Q_OBJECT

private slots:
    void pages_data()
    {
        QTest::addColumn<QUrl>("page");
        const QList<QUrl> pages = TFrmAide::pages();
        QVERIFY(pages.contains(TFrmAide::sommaire()));
        for (const QUrl &p : pages)
            QTest::newRow(qPrintable(p.fileName())) << p;
    }

    void pages()
    {
        QFETCH(QUrl, page);
        TFrmAide w(nullptr, page);
        QTextBrowser *nav = w.navigateur();
        QCOMPARE(nav->source(), page);
        const QTextDocument &doc = *nav->document();
        // A page opens on its title, which the title bar repeats.
        QCOMPARE(doc.begin().blockFormat().headingLevel(), 1);
        QVERIFY(w.lblTitle()->text().endsWith(doc.begin().text()));

        const Renvois r = renvois(doc);
        for (const QString &image : r.images) {
            const QVariant data = doc.resource(QTextDocument::ImageResource, QUrl(image));
            QImage img = data.value<QImage>();
            if (img.isNull())
                img.loadFromData(data.toByteArray());
            QVERIFY2(!img.isNull(), qPrintable(image));
        }
        for (const QUrl &lien : r.liens) {
            if (lien.scheme().startsWith(QLatin1String("http")))
                continue;
            const QUrl cible = nav->source().resolved(lien);
            QVERIFY2(cible.scheme() == QLatin1String("qrc") && cible.path().endsWith(QLatin1String(".md")),
                     qPrintable(lien.toString()));
            QVERIFY2(QFile::exists(u':' + cible.path()), qPrintable(lien.toString()));
            if (lien.hasFragment()) {
                QTextDocument autre;
                QFile f(u':' + cible.path());
                QVERIFY(f.open(QIODevice::ReadOnly));
                autre.setMarkdown(QString::fromUtf8(f.readAll()));
                QVERIFY2(ancreExiste(autre, lien.fragment()), qPrintable(lien.toString()));
            }
        }
    }

    // No page is left out: each is reached by a link from another page.
    void chaquePageEstAtteinte()
    {
        QSet<QString> atteintes{TFrmAide::sommaire().path()};
        for (const QUrl &page : TFrmAide::pages()) {
            TFrmAide w(nullptr, page);
            for (const QUrl &lien : renvois(*w.navigateur()->document()).liens)
                atteintes << page.resolved(lien).path();
        }
        for (const QUrl &page : TFrmAide::pages())
            QVERIFY2(atteintes.contains(page.path()), qPrintable(page.toString()));
    }

    // Following a link, going back and returning to the contents, as the menu does.
    void navigation()
    {
        TFrmAide w;
        QTextBrowser *nav = w.navigateur();
        QVERIFY(!w.ActPrecedent()->isEnabled());
        nav->setSource(QUrl(QStringLiteral("refus-urssaf.md")));
        QCOMPARE(nav->source().fileName(), QStringLiteral("refus-urssaf.md"));
        QVERIFY(nav->toPlainText().contains(QStringLiteral("ERR_TOTAL_PRESTATIONS")));
        QVERIFY(w.ActPrecedent()->isEnabled());
        w.ActPrecedent()->trigger();
        QCOMPARE(nav->source(), TFrmAide::sommaire());
        nav->setSource(QUrl(QStringLiteral("planning.md")));
        w.ActSommaire()->trigger();
        QCOMPARE(nav->source(), TFrmAide::sommaire());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyApplicationStyle(app);
    TestGuide t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_Guide.moc"
