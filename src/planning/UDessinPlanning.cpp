/*
 * Builds the view of a period from the planning model, works out where its days, half-hour slots
 * and items fall in a rectangle, paints the planner with a QPainter, and writes it as a PDF.
 * vuePlanning gathers the period's items with their column placements, subjects, notes and
 * recurrence flags, in vectors indexed like the items. GeometriePlanning turns that view and a
 * zone into coordinates, and dessinerPlanning uses both to paint. exporterPlanningPdf builds a
 * view and draws it once per page, widening the hours shown to cover that page's items. The day
 * header is painted last, so it stays over the items.
 */
#include "planning/UDessinPlanning.h"

#include "base/Error.h"
#include "base/UApparence.h"
#include "base/UInfosPdf.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

using ui::colorFromDelphi;
namespace palette = ui::palette;

// Colour of the shaded inactive hours, as the integer value that colorFromDelphi converts.
constexpr int CouleurInactive = 15790320;

// Qt's dayOfWeek runs from 1 for Monday to 7 for Sunday, so it is used minus one as the index into
// the French short names.
QString nomJourCourt(const QDate &d)
{
    static const QString Noms[] = {u"Lun."_s, u"Mar."_s, u"Mer."_s, u"Jeu."_s,
                                   u"Ven."_s, u"Sam."_s, u"Dim."_s};
    return Noms[d.dayOfWeek() - 1];
}

// The recurrence mark of a repeated item, 14 pixels, black: the 48-pixel picture drawn from the
// icon set's SVG at build time, scaled down as the windows' icons are.
QImage iconeRecurrence()
{
    // Built on the first call and reused afterwards. A resource that cannot be read gives a null
    // image, which is returned as it is.
    static const QImage icone = [] {
        QImage image(u":/planning/icons/repeat@2x.png"_s);
        if (image.isNull())
            return image;
        // The picture is scaled in premultiplied ARGB and set to that format again afterwards, so
        // the painter below works on premultiplied alpha.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn keeps each pixel's alpha and takes the fill's colour, so the mark becomes a
        // black silhouette of the same shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), Qt::black);
        painter.end();
        return image;
    }();
    return icone;
}

} // namespace

// Only the times of day are written, so an item that runs past midnight shows no date.
QString heuresItem(const ItemPlanning &i)
{
    return i.debut.toString(u"HH:mm"_s) + u" - "_s + i.fin.toString(u"HH:mm"_s);
}

VuePlanning vuePlanning(const TMdPlanning &md, const QDate &premierJour, int nombreJours)
{
    VuePlanning v;
    v.premierJour = premierJour;
    v.nombreJours = nombreJours;
    // Asks for the items from the first day's midnight to the midnight after the last day. For 7
    // days from Monday the 3rd, that is [3rd 00:00, 10th 00:00).
    v.items = md.items(premierJour.startOfDay(), premierJour.addDays(nombreJours).startOfDay());
    v.placements = disposerJours(v.items);
    for (const ItemPlanning &i : v.items) {
        // Each item's index points into md.rendezVous(). Subject, notes and recurrence are pushed
        // in the items' order, so entry i of each vector belongs to items[i].
        const RendezVous &r = md.rendezVous()[size_t(i.index)];
        v.sujets.push_back(r.SUBJECT);
        v.notes.push_back(r.NOTES);
        v.recurrents.push_back(r.recurrent());
    }
    return v;
}

// At least one day and at least one hour are always shown, so largeurJour and hauteurCreneau never
// divide by zero.
GeometriePlanning::GeometriePlanning(const QRectF &z, const VuePlanning &vue, double hauteurEntete)
    : zone(z), entete(hauteurEntete), premierJour(vue.premierJour), jours(std::max(1, vue.nombreJours)),
      heureDebut(vue.heureDebut), heureFin(std::max(vue.heureFin, vue.heureDebut + 1))
{
}

double GeometriePlanning::largeurJour() const
{
    // The width left after the hour bar is shared equally between the days. For example, a zone
    // 745 wide with 7 days gives (745 - 45) / 7 = 100 per day.
    return (zone.width() - LargeurHeures) / jours;
}

double GeometriePlanning::xJour(int jour) const
{
    return zone.left() + LargeurHeures + jour * largeurJour();
}

double GeometriePlanning::hauteurCreneau() const
{
    // There are two slots per hour. For example, a zone 500 high with a 24 header and hours 8 to
    // 20 gives 476 / 24 ≈ 19.8 per half hour.
    return (zone.height() - entete) / ((heureFin - heureDebut) * 2);
}

double GeometriePlanning::yMinute(int minutes) const
{
    // Minutes are counted from the first hour shown, so earlier times land above the grid. For
    // example, with heureDebut 8, 09:15 (555 minutes) lies 75 minutes in, which is 2.5 slots below
    // the header.
    return zone.top() + entete + (minutes - heureDebut * 60) * hauteurCreneau() / 30.0;
}

QRectF GeometriePlanning::rectItem(const VuePlanning &vue, int index) const
{
    const ItemPlanning &item = vue.items[size_t(index)];
    // When placements is shorter than items, a default Placement stands in for the missing entry.
    const Placement p = index < int(vue.placements.size()) ? vue.placements[size_t(index)] : Placement{};
    // An item is drawn in the column of its start day. One that starts outside the days shown
    // gives an empty rectangle, and dessinerPlanning skips it.
    const auto jour = premierJour.daysTo(item.debut.date());
    if (jour < 0 || jour >= jours)
        return {};
    auto [debut, fin] = minutesDansLeJour(item);
    // Start and end are clamped to the hours shown, so an item partly outside them is cut at the
    // grid's edge.
    debut = std::clamp(debut, heureDebut * 60, heureFin * 60);
    fin = std::clamp(fin, heureDebut * 60, heureFin * 60);
    const double y1 = yMinute(debut);
    // An item is at least half a slot tall, so one of zero length stays visible and clickable.
    const double y2 = std::max(yMinute(fin), y1 + hauteurCreneau() / 2);
    const double l = largeurJour() / p.colonnes;
    // The item gets its column's share of the day. The 1-pixel inset, 3-pixel narrowing and
    // 2-pixel shortening leave gaps between neighbouring items.
    return QRectF(xJour(int(jour)) + p.colonne * l + 1, y1 + 1, l - 3, y2 - y1 - 2);
}

QDateTime GeometriePlanning::creneauA(const QPointF &point) const
{
    const double x = point.x() - zone.left() - LargeurHeures;
    const double y = point.y() - zone.top() - entete;
    // Negative offsets are rejected before the int truncation below, which would otherwise turn
    // -0.5 into day or slot 0.
    if (x < 0 || y < 0)
        return {};
    const int jour = int(x / largeurJour());
    const int creneau = int(y / hauteurCreneau());
    if (jour >= jours || creneau >= (heureFin - heureDebut) * 2)
        return {};
    // For example, y = 50 with slots 19.8 high gives slot 2, which is heureDebut plus one hour.
    return QDateTime(premierJour.addDays(jour), QTime(heureDebut, 0).addSecs(creneau * 1800));
}

void dessinerPlanning(QPainter &p, const QRectF &zone, const VuePlanning &vue, double hauteurEntete,
                      double haut)
{
    const GeometriePlanning g(zone, vue, hauteurEntete);
    const QColor grille = colorFromDelphi(palette::GridLine);
    p.save();
    p.fillRect(zone, Qt::white);

    // Slots: the inactive hours shaded, a line each hour and a dotted one each half hour.
    for (int m = g.heureDebut * 60; m < g.heureFin * 60; m += 30) {
        // Each half hour outside [HeureActiveDebut, HeureActiveFin) is shaded across every day
        // before its line is drawn.
        const double y = g.yMinute(m);
        const bool actif = m >= HeureActiveDebut * 60 && m < HeureActiveFin * 60;
        if (!actif)
            p.fillRect(QRectF(g.xJour(0), y, zone.right() - g.xJour(0), g.hauteurCreneau()),
                       colorFromDelphi(CouleurInactive));
        p.setPen(QPen(grille, 1, m % 60 == 0 ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(g.xJour(0), y), QPointF(zone.right(), y));
    }
    // Selected cells.
    if (vue.selDebut.isValid() && vue.selFin > vue.selDebut) {
        const auto jour = g.premierJour.daysTo(vue.selDebut.date());
        if (jour >= 0 && jour < g.jours) {
            const int d = vue.selDebut.time().msecsSinceStartOfDay() / 60000;
            const int f = vue.selDebut.date() == vue.selFin.date()
                              ? vue.selFin.time().msecsSinceStartOfDay() / 60000
                              : 1440;
            p.fillRect(QRectF(g.xJour(int(jour)), g.yMinute(d), g.largeurJour(), g.yMinute(f) - g.yMinute(d)),
                       QColor(205, 226, 247));
        }
    }
    p.setPen(QPen(grille, 1));
    // There are jours + 1 lines, so the last column is closed on its right.
    for (int j = 0; j <= g.jours; ++j)
        p.drawLine(QPointF(g.xJour(j), zone.top()), QPointF(g.xJour(j), zone.bottom()));

    // Hour bar.
    const QRectF barre(zone.left(), zone.top(), GeometriePlanning::LargeurHeures, zone.height());
    p.fillRect(barre, colorFromDelphi(palette::BandGrey));
    p.setPen(colorFromDelphi(palette::TextColour));
    p.setFont(ui::uiFont(8));
    // Labels are drawn at whole hours only, right-aligned against the first day.
    for (int h = g.heureDebut; h < g.heureFin; ++h)
        p.drawText(QRectF(barre.left(), g.yMinute(h * 60) + 2, barre.width() - 4, g.hauteurCreneau()),
                   Qt::AlignRight | Qt::AlignTop, QTime(h, 0).toString(u"HH:mm"_s));

    // Items.
    const QColor accent = colorFromDelphi(palette::Accent);
    // Drawn as a pixmap, as the windows draw their icons.
    const QPixmap icone = QPixmap::fromImage(iconeRecurrence());
    for (int i = 0; i < int(vue.items.size()); ++i) {
        const QRectF r = g.rectItem(vue, i);
        if (r.isEmpty())
            continue;
        // The selected item gets an orange border 2 wide; the others get a darker accent border 1
        // wide.
        const bool choisi = i == vue.selection;
        p.setPen(
            QPen(choisi ? colorFromDelphi(palette::HighlightOrange) : accent.darker(120), choisi ? 2 : 1));
        p.setBrush(QColor(250, 232, 232));
        p.drawRect(r);
        p.fillRect(QRectF(r.left(), r.top(), 4, r.height()), accent);
        QRectF texte = r.adjusted(7, 2, -3, -2);
        // The recurrence mark sits 16 pixels from the right edge, and the text area is narrowed by
        // 15 so the title does not run under it.
        if (vue.recurrents[size_t(i)]) {
            p.drawPixmap(QPointF(r.right() - 16, r.top() + 2), icone);
            texte.setRight(texte.right() - 15);
        }
        // The clip is saved and restored around each item, so neither the next item nor the header
        // is clipped by it.
        p.save();
        p.setClipRect(r.adjusted(0, 0, 0, -1));
        p.setPen(colorFromDelphi(palette::TextColour));
        QFont gras = ui::uiFont(8, true);
        p.setFont(gras);
        const QFontMetricsF fm(gras);
        // The title is the subject, or the hours when there is no subject, elided to the text
        // width.
        const QString titre = fm.elidedText(vue.sujets[size_t(i)].isEmpty() ? heuresItem(vue.items[size_t(i)])
                                                                            : vue.sujets[size_t(i)],
                                            Qt::ElideRight, texte.width());
        p.drawText(texte, Qt::AlignLeft | Qt::AlignTop, titre);
        const QRectF reste = texte.adjusted(0, fm.height(), 0, 0);
        // The second block is drawn only when at least one more line fits below the title. The
        // hours and then the notes wrap, and the clip cuts whatever overflows.
        if (reste.height() >= fm.height()) {
            p.setFont(ui::uiFont(7.5));
            p.drawText(reste, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       heuresItem(vue.items[size_t(i)]) + u'\n' + vue.notes[size_t(i)]);
        }
        p.restore();
    }

    // Header over the visible top: the days' names and dates in alternating bands.
    const double y = zone.top() + haut;
    p.fillRect(QRectF(zone.left(), y, zone.width(), hauteurEntete), colorFromDelphi(palette::BandGrey));
    p.setFont(ui::uiFont(8.5, true));
    for (int j = 0; j < g.jours; ++j) {
        const QRectF r(g.xJour(j), y, g.largeurJour(), hauteurEntete);
        // Even-numbered days get the accent with white text, odd ones teal with black text.
        const bool accentue = j % 2 == 0;
        p.fillRect(r, colorFromDelphi(accentue ? palette::Accent : palette::MenuTeal));
        p.setPen(accentue ? Qt::white : Qt::black);
        const QDate d = g.premierJour.addDays(j);
        // The year, then the day's name go when the column is too narrow for them.
        QString texte = nomJourCourt(d) + u' ' + d.toString(u"dd/MM/yyyy"_s);
        // Each shorter form replaces the text only while the current one is too wide: first the
        // full form, then name with day and month, then day and month alone. The last form is
        // drawn even if it still overflows.
        for (const QString &court :
             {QString(nomJourCourt(d) + u' ' + d.toString(u"dd/MM"_s)), d.toString(u"dd/MM"_s)})
            if (p.fontMetrics().horizontalAdvance(texte) > r.width() - 4)
                texte = court;
        p.drawText(r, Qt::AlignCenter, texte);
    }
    p.restore();
}

void exporterPlanningPdf(const QString &chemin, const TMdPlanning &md, const QDate &premierJour,
                         int nombreJours, int pages)
{
    const QFileInfo fichier(chemin);
    // This is checked before the writer is created, so a missing folder gets its own message
    // rather than the generic write failure.
    if (!fichier.absoluteDir().exists())
        throw Error(
            u"Le dossier %1 n'existe pas : créez-le ou indiquez un autre dossier partagé, puis exportez "
            u"de nouveau le planning."_s.arg(QDir::toNativeSeparators(fichier.absolutePath())));
    // Readers show the author and the subject: the company and the days printed.
    const QDate dernierJour = premierJour.addDays(qint64(std::max(1, pages)) * nombreJours - 1);
    const InfosPdf infos{u"Planning"_s, md.nomEntreprise(),
                         u"Planning du %1 au %2"_s.arg(premierJour.toString(u"dd/MM/yyyy"_s),
                                                       dernierJour.toString(u"dd/MM/yyyy"_s)),
                         u"Talvane"_s};
    {
        // The writer lives in this block, so it is destroyed before the file's size is checked and
        // completerInfosPdf reads the file.
        QPdfWriter pdf(chemin);
        pdf.setTitle(infos.titre);
        pdf.setCreator(infos.createur);
        const auto xml = [](const QString &t) { return t.toHtmlEscaped().toUtf8(); };
        // The XMP packet repeats the title, the subject as description, the author as creator, and
        // the creator tool. Each value is HTML-escaped so that &, < and > keep the XML well
        // formed.
        pdf.setDocumentXmpMetadata(
            "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
            xml(infos.titre) +
            "</rdf:li></rdf:Alt></dc:title>"
            "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
            xml(infos.sujet) +
            "</rdf:li></rdf:Alt></dc:description>"
            "<dc:creator><rdf:Seq><rdf:li>" +
            xml(infos.auteur) +
            "</rdf:li></rdf:Seq></dc:creator>"
            "<xmp:CreatorTool>" +
            xml(infos.createur) +
            "</xmp:CreatorTool>"
            "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(20, 50, 20, 50), QPageLayout::Point);
        QPainter p;
        // begin fails when the file cannot be opened for writing, for example when another
        // application holds it.
        if (!p.begin(&pdf))
            throw Error(
                u"Impossible d'écrire le fichier %1 : il est peut-être ouvert dans une autre application. "
                u"Fermez-le, puis exportez de nouveau le planning."_s.arg(QDir::toNativeSeparators(chemin)));
        // The page rectangle is in device units, inside the margins set above.
        const QRectF page(0, 0, pdf.width(), pdf.height());
        constexpr double Marge = 5; // header and footer
        constexpr double HauteurTitre = 34;
        constexpr double HauteurPied = 18;
        for (int n = 0; n < std::max(1, pages); ++n) {
            if (n > 0)
                pdf.newPage();
            // Each page starts nombreJours after the one before it.
            const QDate jour = premierJour.addDays(qint64(n) * nombreJours);
            VuePlanning vue = vuePlanning(md, jour, nombreJours);
            // The active hours, widened to every appointment of the period.
            vue.heureDebut = HeureActiveDebut;
            vue.heureFin = HeureActiveFin;
            for (const ItemPlanning &i : vue.items) {
                const auto [d, f] = minutesDansLeJour(i);
                vue.heureDebut = std::min(vue.heureDebut, d / 60);
                vue.heureFin = std::max(vue.heureFin, std::min(24, (f + 59) / 60));
            }
            p.setPen(Qt::black);
            p.setFont(ui::uiFont(14, true));
            p.drawText(QRectF(page.left() + Marge, page.top() + Marge, page.width() - 2 * Marge, 20),
                       Qt::AlignLeft | Qt::AlignVCenter, u"PLANNING"_s);
            p.setFont(ui::uiFont(9));
            const QString periode =
                nombreJours == 1
                    ? jour.toString(u"dd/MM/yyyy"_s)
                    : u"Du %1 au %2"_s.arg(jour.toString(u"dd/MM/yyyy"_s),
                                           jour.addDays(nombreJours - 1).toString(u"dd/MM/yyyy"_s));
            p.drawText(QRectF(page.left() + Marge, page.top() + Marge, page.width() - 2 * Marge, 20),
                       Qt::AlignRight | Qt::AlignVCenter, periode);
            const QRectF zone(page.left(), page.top() + HauteurTitre, page.width(),
                              page.height() - HauteurTitre - HauteurPied - Marge);
            // The header row is 24 high, and the default haut of 0 keeps it at the top of the
            // zone.
            dessinerPlanning(p, zone, vue, 24);
            p.setPen(Qt::black);
            p.setFont(ui::uiFont(8));
            p.drawText(QRectF(page.left() + 10, page.bottom() - HauteurPied + 5, page.width() - 20,
                              HauteurPied - 10),
                       Qt::AlignCenter, QString::asprintf("%d", n + 1));
        }
        // end() finishes the document. A failure here, for example a full disk, gets the
        // write-failure message.
        if (!p.end())
            throw Error(
                u"L'écriture du fichier %1 a échoué : vérifiez la place libre et vos droits sur le dossier, "
                u"puis exportez de nouveau le planning."_s.arg(QDir::toNativeSeparators(chemin)));
    }
    // An empty file left after the writer closed is treated as a failed write too.
    if (QFileInfo(chemin).size() == 0)
        throw Error(
            u"L'écriture du fichier %1 a échoué : vérifiez la place libre et vos droits sur le dossier, "
            u"puis exportez de nouveau le planning."_s.arg(QDir::toNativeSeparators(chemin)));
    completerInfosPdf(chemin, infos);
}

} // namespace velora
