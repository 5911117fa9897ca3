#pragma once
// The planning as it is drawn: the view of a period (days, hours, items), where each thing stands in
// a planner of a given size, the drawing itself, and the planning's PDF file. Qt Gui only: the window
// draws the same planner on screen, and the headless program writes the PDF without any window.

#include "planning/MPlanning.h"

#include <QDate>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace velora {

// The hours of the day's activity, shown unshaded (slots 16 to 40).
inline constexpr int HeureActiveDebut = 8;
inline constexpr int HeureActiveFin = 20;

// "09:00 - 11:00": the hours of an item as the planner writes them.
QString heuresItem(const ItemPlanning &item);

// What the planner shows: the days, the hours and the items with their texts.
struct VuePlanning
{
    QDate premierJour;
    int nombreJours = 7;
    int heureDebut = 0; // hours shown
    int heureFin = 24;
    std::vector<ItemPlanning> items;
    std::vector<Placement> placements;
    std::vector<QString> sujets;
    std::vector<QString> notes;
    std::vector<bool> recurrents;
    int selection = -1; // index in items
    QDateTime selDebut; // selected cells
    QDateTime selFin;
};
// The planner's view of the period starting on `premierJour`.
VuePlanning vuePlanning(const TMdPlanning &md, const QDate &premierJour, int nombreJours);

// Where things stand in a planner drawn in `zone`: the header row, the hour bar, the days, the slots.
class GeometriePlanning
{
public:
    static constexpr int LargeurHeures = 45;
    GeometriePlanning(const QRectF &zone, const VuePlanning &vue, double hauteurEntete);

    double xJour(int jour) const;
    double largeurJour() const;
    double yMinute(int minutes) const; // minutes from midnight
    double hauteurCreneau() const;     // 30 minutes
    QRectF rectItem(const VuePlanning &vue, int index) const;
    // The slot under the point: its day and start; invalid outside the days.
    QDateTime creneauA(const QPointF &point) const;

    QRectF zone;
    double entete;
    QDate premierJour;
    int jours;
    int heureDebut;
    int heureFin;
};

// Draws the header, the hours, the slots (inactive time shaded) and the items.
void dessinerPlanning(QPainter &p, const QRectF &zone, const VuePlanning &vue, double hauteurEntete,
                      double haut = 0);

// Writes the planning of the days shown, one page per week (or per day in the day view), to `chemin`.
// The folder must exist. Throws velora::Error with a French message when the file cannot be written.
// Needs a QGuiApplication (fonts).
void exporterPlanningPdf(const QString &chemin, const TMdPlanning &md, const QDate &premierJour,
                         int nombreJours, int pages = 1);

} // namespace velora
