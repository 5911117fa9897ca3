#pragma once
// A bar chart of a few series over named categories, drawn with QPainter: a title, a legend on the
// left, a value axis with a round top and its grid, the categories and their axis title below.
// The bar under the mouse shows its value; a click on it says which it is.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace velora {

class BarChart : public QWidget
{
    Q_OBJECT
public:
    struct Serie
    {
        QString nom;
        QList<double> valeurs; // one per category
        QBrush brush;
        QPen pen;
    };

    explicit BarChart(QWidget *parent = nullptr);

    void setTitre(const QString &titre);
    void setTitreAxeX(const QString &titre);
    // Categories and series together, so that they always match; the value axis follows the data.
    void setDonnees(const QStringList &categories, const QList<Serie> &series);
    // The text of a value under the mouse (default: the number with no decimals); the axis keeps
    // plain whole numbers.
    void setFormatValeur(std::function<QString(double)> format);

    QString titre() const { return m_titre; }
    QString titreAxeX() const { return m_titreAxeX; }
    const QStringList &categories() const { return m_categories; }
    const QList<Serie> &series() const { return m_series; }
    double hautAxe() const { return m_haut; }
    // The value axis' labelled steps, bottom to top.
    QList<double> graduations() const;

    // Where a bar is drawn (empty for a zero value), and the bar at a point: {category, series} or
    // {-1, -1} outside every bar.
    QRectF rectBarre(int categorie, int serie) const;
    std::pair<int, int> barreA(const QPointF &point) const;
    // The text shown for a bar under the mouse.
    QString texteBarre(int categorie, int serie) const;

    QFont policeTitre;
    QColor couleurTitre = Qt::darkGray;
    QColor couleurBordure = Qt::lightGray;
    QColor couleurGrille = Qt::gray;
    QPen penGrilleMineure = QPen(Qt::lightGray, 1, Qt::DashLine);
    QFont policeLegende;
    QColor couleurCadreLegende = Qt::white;
    QFont policeAxes;

    QSize minimumSizeHint() const override;

signals:
    void clicked(int categorie, int serie);
    void hovered(int categorie, int serie); // {-1, -1} when the mouse leaves the bars

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Geometrie
    {
        QRectF titre;
        QRectF legende;
        QRectF trace;
        qreal largeurEtiquettesY = 0;
    };
    Geometrie geometrie() const;
    void survoler(int categorie, int serie);

    QString m_titre;
    QString m_titreAxeX;
    QStringList m_categories;
    QList<Serie> m_series;
    double m_haut = 100;
    std::function<QString(double)> m_format;
    std::pair<int, int> m_survol{-1, -1};
};

// A round top for a value axis: 1, 2 or 5 times a power of ten, at or above the highest value.
double hautDeGraphique(double maximum);

} // namespace velora
