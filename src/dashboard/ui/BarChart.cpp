/*
 * Draws a grouped bar chart on a widget and maps the mouse back to its bars. setDonnees stores the
 * categories and series, pads or cuts each series to one value per category and picks a round axis
 * top with hautDeGraphique. geometrie lays out the title, legend and plot area from the current
 * size and fonts, and rectBarre places each bar inside that plot area. paintEvent and the hit test
 * barreA both go through rectBarre, so what is drawn and what is hovered or clicked match. Mouse
 * moves and leaving go through survoler, which updates the tooltip and emits hovered only on a
 * change; a left release emits clicked.
 */
#include "dashboard/ui/BarChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

constexpr int kIntervalles = 5;       // six labelled steps, zero included
constexpr qreal kRetrait = 8;         // around the frame
constexpr qreal kMarge = 10;          // inside the frame
constexpr qreal kLargeurGroupe = 0.5; // of a category's width, shared by its bars
constexpr qreal kMarqueLegende = 7;

// Both geometrie, which measures the widest label, and paintEvent, which draws it, call this, so
// the reserved width fits the drawn text.
QString etiquetteAxe(double v)
{
    return QString::number(v, 'f', 0);
}

} // namespace

// Picks the first of 1, 2, 5 and 10 times the power of ten at or below the maximum that reaches
// it.
double hautDeGraphique(double maximum)
{
    // Zero, negative and NaN maxima (NaN fails every comparison) give a top of 100. A positive
    // maximum gives a top at least as large, so m_haut is never zero where rectBarre and
    // paintEvent divide by it.
    if (!(maximum > 0))
        return 100;
    // For a maximum of 3400: log10 is about 3.53, floor 3, power 1000; 1000 and 2000 fall short,
    // so the top is 5000.
    const double puissance = std::pow(10.0, std::floor(std::log10(maximum)));
    for (double pas : {1.0, 2.0, 5.0, 10.0})
        if (pas * puissance >= maximum)
            return pas * puissance;
    return 10 * puissance;
}

BarChart::BarChart(QWidget *parent)
    : QWidget(parent), m_format([](double v) { return QString::number(v, 'f', 0); })
{
    // Without tracking, mouseMoveEvent would only arrive while a button is held, and hovering
    // would show nothing.
    setMouseTracking(true);
    // paintEvent fills the whole rectangle white first, so Qt need not clear the background before
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
}

void BarChart::setTitre(const QString &titre)
{
    m_titre = titre;
    // The title doubles as the name given to assistive technology.
    setAccessibleName(titre);
    update();
}

void BarChart::setTitreAxeX(const QString &titre)
{
    m_titreAxeX = titre;
    update();
}

void BarChart::setDonnees(const QStringList &categories, const QList<Serie> &series)
{
    m_categories = categories;
    m_series = series;
    // Starting from 0 means all-negative or empty data give a maximum of 0, hence the default top
    // of 100.
    double maximum = 0;
    for (Serie &s : m_series) {
        // Pads a short series with zeros and drops extra values, so every later lookup by category
        // index is in range.
        s.valeurs.resize(categories.size());
        for (double v : std::as_const(s.valeurs))
            maximum = std::max(maximum, v);
    }
    m_haut = hautDeGraphique(maximum);
    // Forgetting the hovered bar makes the next survoler call count as a change, even for the same
    // indices.
    m_survol = {-1, -1};
    update();
}

void BarChart::setFormatValeur(std::function<QString(double)> format)
{
    // No repaint: only the tooltip text in texteBarre uses this format.
    m_format = std::move(format);
}

QList<double> BarChart::graduations() const
{
    QList<double> out;
    // With a top of 5000 this yields 0, 1000, 2000, 3000, 4000, 5000.
    for (int i = 0; i <= kIntervalles; ++i)
        out << m_haut * i / kIntervalles;
    return out;
}

QSize BarChart::minimumSizeHint() const
{
    return {300, 200};
}

BarChart::Geometrie BarChart::geometrie() const
{
    Geometrie g;
    // The content sits inside the drawn frame (kRetrait from the edge) plus the inner margin.
    const qreal m = kRetrait + kMarge;
    const QRectF cadre = QRectF(rect()).adjusted(m, m, -m, -m);
    const QFontMetricsF titre(policeTitre);
    g.titre = QRectF(cadre.left(), cadre.top(), cadre.width(), titre.height() + 6);

    const QFontMetricsF legende(policeLegende);
    qreal largeurLegende = 0;
    for (const Serie &s : m_series)
        largeurLegende = std::max(largeurLegende, legende.horizontalAdvance(s.nom));
    // Widest series name, plus the mark, a 4-px gap before the name and 6 px of padding on each
    // side.
    largeurLegende += kMarqueLegende + 4 + 2 * 6;
    // One row per series, each the font height plus 6 px, plus 6 px at the top.
    const qreal hauteurLegende = m_series.size() * (legende.height() + 6) + 6;

    const QFontMetricsF axes(policeAxes);
    for (double v : graduations())
        g.largeurEtiquettesY = std::max(g.largeurEtiquettesY, axes.horizontalAdvance(etiquetteAxe(v)));
    // An 8-px gap separates the value labels from the plot.
    g.largeurEtiquettesY += 8;

    const qreal gauche = cadre.left() + largeurLegende + 2 * kMarge + g.largeurEtiquettesY;
    // Half an axis-font height below the title leaves room for the top label, which is centred on
    // the top grid line.
    const qreal haut = g.titre.bottom() + axes.height() / 2;
    // Room below the plot for two lines of axis text (category names, then the axis title) and the
    // 4-px ticks.
    const qreal bas = cadre.bottom() - 2 * axes.height() - 8;
    // In a very small widget the bottom is held at least 1 px below the top, so the plot rectangle
    // never inverts.
    g.trace = QRectF(QPointF(gauche, haut), QPointF(cadre.right() - kMarge, std::max(haut + 1, bas)));
    // The legend is centred vertically on the plot area, left of the value labels.
    g.legende = QRectF(cadre.left() + kMarge, g.trace.center().y() - hauteurLegende / 2, largeurLegende,
                       hauteurLegende);
    return g;
}

QRectF BarChart::rectBarre(int categorie, int serie) const
{
    if (categorie < 0 || categorie >= m_categories.size() || serie < 0 || serie >= m_series.size())
        return {};
    const QRectF trace = geometrie().trace;
    // Example: a 600-px plot with 12 categories gives 50 px per category; with 2 series each bar
    // is 50 * 0.5 / 2 = 12.5 px wide.
    const qreal largeurCategorie = trace.width() / m_categories.size();
    const qreal largeurBarre = largeurCategorie * kLargeurGroupe / m_series.size();
    // The group is centred in its category: in that example bars start 12.5 px in, the second
    // series 12.5 px further.
    const qreal x = trace.left() + categorie * largeurCategorie +
                    largeurCategorie * (1 - kLargeurGroupe) / 2 + serie * largeurBarre;
    // Negative values draw as zero height, and values above the top are capped at the plot's top.
    const double v = std::clamp(m_series[serie].valeurs.value(categorie), 0.0, m_haut);
    const qreal h = trace.height() * v / m_haut;
    return QRectF(x, trace.bottom() - h, largeurBarre, h);
}

std::pair<int, int> BarChart::barreA(const QPointF &point) const
{
    for (int c = 0; c < m_categories.size(); ++c)
        for (int s = 0; s < m_series.size(); ++s) {
            // A thin bar stays easy to point at: a pixel of slack on each side.
            const QRectF r = rectBarre(c, s).adjusted(-1, -1, 1, 0);
            // The slack makes a zero-height bar 1 px tall, so this test keeps bars with no value
            // from being hit. The first match in category-then-series order wins.
            if (r.height() > 1 && r.contains(point))
                return {c, s};
        }
    return {-1, -1};
}

QString BarChart::texteBarre(int categorie, int serie) const
{
    if (categorie < 0 || categorie >= m_categories.size() || serie < 0 || serie >= m_series.size())
        return {};
    return u"%1 — %2 : %3"_s.arg(m_categories[categorie], m_series[serie].nom,
                                 m_format(m_series[serie].valeurs.value(categorie)));
}

void BarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRectF cadre =
        QRectF(rect()).adjusted(kRetrait + 0.5, kRetrait + 0.5, -kRetrait - 0.5, -kRetrait - 0.5);
    p.setPen(couleurBordure);
    p.drawRect(cadre);
    const Geometrie g = geometrie();

    p.setFont(policeTitre);
    p.setPen(couleurTitre);
    p.drawText(g.titre, Qt::AlignCenter, m_titre);

    // The grid: a dashed line half-way between two labelled steps, a solid one at each step.
    p.setFont(policeAxes);
    const QFontMetricsF axes(policeAxes);
    const QList<double> pas = graduations();
    const QRectF &t = g.trace;
    // Maps a value to a y coordinate: 0 at the plot's bottom, m_haut at its top.
    auto yDe = [&](double v) { return t.bottom() - t.height() * v / m_haut; };
    p.setPen(penGrilleMineure);
    for (int i = 0; i + 1 < pas.size(); ++i) {
        // Rounding then adding 0.5 keeps each 1-px grid line sharp with antialiasing still off.
        const qreal y = std::round(yDe((pas[i] + pas[i + 1]) / 2)) + 0.5;
        p.drawLine(QPointF(t.left(), y), QPointF(t.right(), y));
    }
    for (double v : pas) {
        const qreal y = std::round(yDe(v)) + 0.5;
        p.setPen(couleurGrille);
        // No grid line at zero: the category axis is drawn there later.
        if (v > 0)
            p.drawLine(QPointF(t.left(), y), QPointF(t.right(), y));
        p.setPen(Qt::black);
        // The label box ends 6 px left of the plot and is centred on its grid line.
        p.drawText(QRectF(t.left() - g.largeurEtiquettesY, y - axes.height() / 2, g.largeurEtiquettesY - 6,
                          axes.height()),
                   Qt::AlignRight | Qt::AlignVCenter, etiquetteAxe(v));
    }

    // Antialiasing is on only for the bars and off again before the axes, which are aligned to
    // pixel centres.
    p.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < m_categories.size(); ++c)
        for (int s = 0; s < m_series.size(); ++s) {
            const QRectF r = rectBarre(c, s);
            if (r.height() <= 0)
                continue;
            // The hatching lies on white, as the legend's marks do.
            p.fillRect(r, Qt::white);
            p.setBrush(m_series[s].brush);
            p.setPen(m_series[s].pen);
            p.drawRect(r);
        }
    p.setRenderHint(QPainter::Antialiasing, false);

    // Axes: the value axis on the left, the category axis at zero with a tick between categories.
    p.setPen(couleurBordure);
    p.drawLine(QPointF(t.left() + 0.5, t.top()), QPointF(t.left() + 0.5, t.bottom()));
    p.drawLine(QPointF(t.left(), t.bottom() + 0.5), QPointF(t.right(), t.bottom() + 0.5));
    const qreal largeurCategorie = m_categories.isEmpty() ? 0 : t.width() / m_categories.size();
    // n + 1 ticks, one on each category boundary including both ends.
    for (int c = 0; c <= m_categories.size(); ++c) {
        const qreal x = std::round(t.left() + c * largeurCategorie) + 0.5;
        p.drawLine(QPointF(x, t.bottom()), QPointF(x, t.bottom() + 4));
    }
    p.setPen(Qt::black);
    for (int c = 0; c < m_categories.size(); ++c)
        p.drawText(QRectF(t.left() + c * largeurCategorie, t.bottom() + 4, largeurCategorie, axes.height()),
                   Qt::AlignCenter, m_categories[c]);
    // The axis title sits on the second text line below the plot, under the category names.
    p.drawText(QRectF(t.left(), t.bottom() + 4 + axes.height(), t.width(), axes.height() + 4),
               Qt::AlignCenter, m_titreAxeX);

    // The legend: a mark drawn as the series' bars are, then its name.
    p.setPen(couleurCadreLegende);
    p.setBrush(Qt::NoBrush);
    p.drawRect(g.legende);
    p.setFont(policeLegende);
    const QFontMetricsF legende(policeLegende);
    qreal y = g.legende.top() + 6;
    for (const Serie &s : std::as_const(m_series)) {
        const QRectF marque(g.legende.left() + 6, y + (legende.height() - kMarqueLegende) / 2, kMarqueLegende,
                            kMarqueLegende);
        p.fillRect(marque, Qt::white);
        p.setBrush(s.brush);
        QPen pen = s.pen;
        // The mark is only 7 px wide, so a series' thicker pen is thinned to keep its outline
        // readable.
        pen.setWidthF(1);
        p.setPen(pen);
        p.drawRect(marque);
        p.setPen(Qt::black);
        p.drawText(QRectF(marque.right() + 4, y, g.legende.width(), legende.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, s.nom);
        y += legende.height() + 6;
    }
}

void BarChart::survoler(int categorie, int serie)
{
    // Each mouse move calls this; the early return avoids re-showing the tooltip and re-emitting
    // hovered while the pointer stays on the same bar.
    if (m_survol == std::pair{categorie, serie})
        return;
    m_survol = {categorie, serie};
    const QString texte = texteBarre(categorie, serie);
    setToolTip(texte);
    if (texte.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(rectBarre(categorie, serie).topRight().toPoint()), texte, this);
    // Emitted for {-1, -1} too, when the pointer leaves all bars.
    emit hovered(categorie, serie);
}

void BarChart::mouseMoveEvent(QMouseEvent *event)
{
    const auto [c, s] = barreA(event->position());
    survoler(c, s);
    QWidget::mouseMoveEvent(event);
}

void BarChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Anywhere in a month's column picks it, so that a month with no bar can be read too.
        auto [c, s] = barreA(event->position());
        const QRectF t = geometrie().trace;
        // Only when no bar is hit but the point is in the plot area is the category taken from the
        // column under the pointer.
        if (c < 0 && !m_categories.isEmpty() && t.contains(event->position())) {
            // Example: 600-px plot, 12 categories, a point 130 px from the left: 130 * 12 / 600 =
            // 2.6, truncated to 2. The clamp keeps the right edge inside the last category.
            c = std::clamp(int((event->position().x() - t.left()) * m_categories.size() / t.width()), 0,
                           int(m_categories.size()) - 1);
        }
        // In the column fallback s stays -1, so receivers get a category with no series.
        if (c >= 0)
            emit clicked(c, s);
    }
    QWidget::mouseReleaseEvent(event);
}

void BarChart::leaveEvent(QEvent *event)
{
    // Leaving the widget clears the hover, hides the tooltip and emits hovered(-1, -1).
    survoler(-1, -1);
    QWidget::leaveEvent(event);
}

} // namespace velora
