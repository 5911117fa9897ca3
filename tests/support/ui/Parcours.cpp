/*
 * Drives a scripted walk through modal windows from a 20 ms timer. Steps are queued with puis(),
 * fenetre() or message() before demarrer(). Each tick of avancer() tests the window on top against
 * the next step's condition and, when it holds, runs the step's gesture from a separate zero-delay
 * timer. A failure, from echec() or from a step that waits too long, is kept as the first error,
 * and each later tick closes the modal window on top. Free helpers read a window's text, find and
 * click its buttons, describe the top window and list texts cut short.
 */
#include "support/ui/Parcours.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace velora::test {

namespace {
QString sansMnemonique(QString texte)
{
    // Every ampersand goes, so "&Oui" compares as "Oui".
    return texte.remove(u'&').trimmed();
}
} // namespace

Parcours::Parcours(int delaiEtapeMs, QObject *parent)
    : QObject(parent), m_delai(delaiEtapeMs), m_minuterie(new QTimer(this))
{
    m_minuterie->setInterval(20);
    // The wait limit counts from demarrer() and from each step taken, checked on these ticks.
    connect(m_minuterie, &QTimer::timeout, this, &Parcours::avancer);
}

Parcours &Parcours::puis(const QString &etape, Attente attente, Geste geste)
{
    m_etapes.append({etape, std::move(attente), std::move(geste)});
    return *this;
}

Parcours &Parcours::fenetre(const QString &titre, Geste geste)
{
    return puis(
        u"la fenêtre « %1 »"_s.arg(titre), [titre](QWidget *w) { return w->windowTitle() == titre; },
        std::move(geste));
}

Parcours &Parcours::message(const QString &texte, const QString &reponse)
{
    // A window is taken only once its text and the named button are both there, so a dialog whose
    // buttons are not shown yet is not acted on early. The gesture records the whole window text,
    // then fails the walk if the button is disabled.
    return puis(
        u"le message « %1 » (%2)"_s.arg(texte, reponse),
        [texte, reponse](QWidget *w) { return texteFenetre(w).contains(texte) && bouton(w, reponse); },
        [this, reponse](QWidget *w) {
            m_messages << texteFenetre(w);
            if (!cliquer(w, reponse))
                echec(u"le bouton « %1 » ne répond pas"_s.arg(reponse));
        });
}

void Parcours::demarrer()
{
    m_debutAttente = QDateTime::currentMSecsSinceEpoch();
    m_minuterie->start();
}

void Parcours::echec(const QString &raison)
{
    // Only the first reason is kept, together with the windows on screen at that moment; later
    // failures are dropped.
    if (m_erreur.isEmpty())
        m_erreur = raison + u" — "_s + decrireFenetres();
}

void Parcours::avancer()
{
    if (!m_erreur.isEmpty()) {
        // The timer keeps running, so one modal window is closed per tick until none is left,
        // unwinding nested windows.
        toutFermer();
        return;
    }
    QWidget *dessus = QApplication::activeModalWidget();
    const qint64 maintenant = QDateTime::currentMSecsSinceEpoch();
    const bool reste = m_suivante < m_etapes.size();
    // The window the last gesture acts on is not taken again until that gesture is over.
    if (reste && dessus && dessus->isVisible() && (dessus != m_precedente || m_precedenteFinie)) {
        const Etape &etape = m_etapes.at(m_suivante);
        if (etape.attente(dessus)) {
            const qsizetype numero = m_suivante++;
            m_precedente = dessus;
            m_precedenteFinie = false;
            m_debutAttente = maintenant;
            // Run from a timer of its own: a click that opens a window returns only once that window
            // closes, and this one must go on turning inside it meanwhile.
            QTimer::singleShot(0, this, [this, numero, geste = etape.geste, w = QPointer<QWidget>(dessus)] {
                if (!w)
                    return echec(u"la fenêtre s'est fermée avant le geste"_s);
                geste(w);
                // The flag is set only when no step was taken meanwhile. If the gesture's click
                // opened a window and a later step ran inside it, m_suivante has moved on and the
                // flag now belongs to that later step.
                if (numero == m_suivante - 1)
                    m_precedenteFinie = true;
            });
            return;
        }
    }
    // After the last step the wait is held at zero while no modal window is open, so only a window
    // still open past the delay counts as a failure.
    if (!reste && !dessus)
        m_debutAttente = maintenant;
    // With the default 30000 ms, a step not matched 30 seconds after the previous step was taken
    // fails, naming that step.
    if (maintenant - m_debutAttente > m_delai) {
        echec(reste ? u"attendu : "_s + m_etapes.at(m_suivante).nom
                    : u"une fenêtre est restée ouverte après la dernière étape"_s);
        toutFermer();
    }
}

void Parcours::toutFermer()
{
    // done() rather than reject(): a window that asks before closing would keep the test waiting.
    if (QWidget *w = QApplication::activeModalWidget()) {
        // A QDialog is ended through done(); any other modal widget is asked to close.
        if (auto *d = qobject_cast<QDialog *>(w))
            d->done(QDialog::Rejected);
        else
            w->close();
    }
}

QString texteFenetre(QWidget *fenetre)
{
    QStringList textes{fenetre->windowTitle()};
    for (const QLabel *l : fenetre->findChildren<QLabel *>()) {
        // Hidden and empty labels are skipped; rich text is turned into plain text through
        // QTextDocumentFragment.
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        textes << (Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                                                  : l->text());
    }
    return textes.join(u'\n');
}

QAbstractButton *bouton(QWidget *fenetre, const QString &texte)
{
    QAbstractButton *trouve = nullptr;
    for (QAbstractButton *b : fenetre->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || sansMnemonique(b->text()) != texte)
            continue;
        // An enabled match is returned at once; a disabled one is returned only when no enabled
        // match is visible, the last disabled one met.
        if (b->isEnabled())
            return b;
        trouve = b;
    }
    return trouve;
}

bool cliquer(QWidget *fenetre, const QString &texte)
{
    QAbstractButton *b = bouton(fenetre, texte);
    if (!b || !b->isEnabled())
        return false;
    // The click lands at the button's centre through QTest, so the button receives real mouse
    // events.
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
}

QString decrireFenetres()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        return u"aucune fenêtre modale"_s;
    return u"fenêtre au premier plan : %1 « %2 »\n%3"_s.arg(QString::fromLatin1(w->metaObject()->className()),
                                                            w->windowTitle(), texteFenetre(w));
}

QStringList textesCoupes(QWidget *fenetre)
{
    QStringList coupes;
    // An entry is noted only when the needed width exceeds the given one: a text needing 130 px in
    // 120 px gives "bouton: Enregistrer (130 > 120)".
    const auto noter = [&coupes](const char *quoi, const QString &texte, int besoin, int donne) {
        if (besoin > donne)
            coupes << u"%1: %2 (%3 > %4)"_s.arg(QString::fromLatin1(quoi), texte).arg(besoin).arg(donne);
    };
    for (QAbstractButton *b : fenetre->findChildren<QAbstractButton *>()) {
        const QString texte = sansMnemonique(b->text());
        // isVisibleTo() judges visibility relative to the window, so the check also works before
        // the window itself is shown.
        if (!b->isVisibleTo(fenetre) || texte.isEmpty())
            continue;
        const auto *outil = qobject_cast<QToolButton *>(b);
        if (outil && outil->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;
        // A button with an icon needs the icon's width plus 4 px more; icon-only tool buttons were
        // skipped above.
        const int icone = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        noter("bouton", texte, b->fontMetrics().horizontalAdvance(texte) + icone, b->contentsRect().width());
    }
    for (QLabel *l : fenetre->findChildren<QLabel *>()) {
        // Word-wrapped labels, rich text and labels whose width policy is Ignored are skipped,
        // since their widths are not measured against one line of text.
        if (!l->isVisibleTo(fenetre) || l->wordWrap() || l->text().isEmpty() ||
            Qt::mightBeRichText(l->text()) || l->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            continue;
        noter("libellé", l->text(), l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
    }
    for (QTableView *t : fenetre->findChildren<QTableView *>()) {
        if (!t->isVisibleTo(fenetre) || !t->model())
            continue;
        QHeaderView *h = t->horizontalHeader();
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            // Hidden columns are skipped; each remaining header's size hint is compared with the
            // column's actual width.
            noter("en-tête", t->model()->headerData(c, Qt::Horizontal).toString(), h->sectionSizeHint(c),
                  h->sectionSize(c));
        }
    }
    return coupes;
}

} // namespace velora::test
