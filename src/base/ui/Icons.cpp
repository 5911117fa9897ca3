#include "base/ui/Icons.h"

#include "base/ui/UComponents.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

struct IconEntry
{
    Icon icon;
    const char *file;    // under :/icons/, without ".png"
    int black;           // index in the black list, -1 when not in it
    int aqua;            // index in the aqua list, -1 when not in it
    const char *caption; // side-menu caption that shows it, or nullptr
};

// The one table from the windows' image indexes and action captions to the icon files.
constexpr IconEntry Table[] = {
    {Icon::Menu, "menu-2", -1, -1, nullptr},
    {Icon::Settings, "settings", 96, -1, "PARAMÉTRAGE"},
    {Icon::Quit, "logout", 3, -1, "QUITTER"},
    {Icon::Help, "help", 65, -1, "AIDE"},
    {Icon::Planning, "calendar", 75, -1, "PLANNING"},
    {Icon::Dashboard, "layout-dashboard", 11, -1, "TABLEAU DE BORD"},
    {Icon::Save, "device-floppy", -1, -1, "SAUVEGARDER"},
    {Icon::Cancel, "arrow-back-up", -1, -1, "ANNULER"},
    {Icon::Close, "door-exit", -1, -1, "FERMER"},
    {Icon::Validate, "check", -1, -1, "VALIDER"},
    {Icon::Create, "plus", -1, -1, "CREER"},
    {Icon::Modify, "edit", 6, -1, "MODIFIER"},
    {Icon::View, "eye", 28, -1, "VISUALISER"},
    {Icon::Send, "send", -1, -1, "TRANSMETTRE DEMANDE"},
    {Icon::Run, "player-play", -1, -1, "LANCER TRAITEMENT"},
    {Icon::Delete, "trash", -1, -1, "SUPPRIMER"},
    {Icon::History, "history", -1, -1, "HISTORIQUE"},
    {Icon::Verify, "shield-check", -1, -1, "VERIFIER"},
    {Icon::RegisterClient, "user-plus", -1, -1, "INSCRIRE CLIENT"},
    {Icon::AddAppointment, "calendar-plus", -1, -1, "AJOUTER RENDEZ-VOUS"},
    {Icon::DeleteAppointment, "calendar-minus", -1, -1, "SUPPRIMER RENDEZ-VOUS"},
    {Icon::EditAppointment, "calendar-event", -1, -1, "MODIFIER RENDEZ-VOUS"},
    {Icon::Invoice, "file-invoice", -1, -1, "FACTURER"},
    {Icon::ExportPdf, "file-export", -1, -1, "EXPORTER (PDF)"},
    {Icon::ExportAgenda, "calendar", -1, -1, "EXPORTER (AGENDA)"},
    {Icon::Package, "package", -1, -1, "FORFAIT"},
    {Icon::TestConnection, "plug-connected", -1, -1, "TESTER MA CONNEXION"},
    {Icon::RequestList, "list-details", -1, -1, "SUIVI DEMANDES PAIEMENT"},
    {Icon::Clients, "users", -1, -1, "SUIVI CLIENTS"},
    {Icon::Recurrence, "repeat", 7, -1, nullptr},
    {Icon::Search, "search", -1, -1, nullptr},
    {Icon::First, "player-skip-back", -1, 2, nullptr},
    {Icon::Prior, "chevron-left", -1, 3, nullptr},
    {Icon::Next, "chevron-right", -1, 4, nullptr},
    {Icon::Last, "player-skip-forward", -1, 5, nullptr},
    {Icon::Back, "arrow-left", -1, 9, nullptr},
    {Icon::Login, "login", -1, -1, nullptr},
    {Icon::ShowPassword, "eye", -1, -1, nullptr},
    {Icon::HidePassword, "eye-off", -1, -1, nullptr},
    {Icon::Clear, "x", -1, -1, nullptr},
    {Icon::Information, "info-circle-filled", -1, -1, nullptr},
    {Icon::Question, "help-circle-filled", -1, -1, nullptr},
    {Icon::Error, "circle-x-filled", -1, -1, nullptr},
};

const IconEntry &entry(Icon icon)
{
    for (const IconEntry &e : Table)
        if (e.icon == icon)
            return e;
    Q_UNREACHABLE();
}

// The picture drawn from the icon's SVG at build time, black on transparent: 24 pixels, or 48 for
// the "@2x" file. Larger sizes and most others are scaled down from the 48-pixel one.
QImage masque(Icon icon, bool double_)
{
    static QHash<int, QImage> cache;
    const int key = int(icon) * 2 + (double_ ? 1 : 0);
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    QString path = iconResource(icon);
    if (double_)
        path.replace(u".png"_s, u"@2x.png"_s);
    QImage image(path);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cache.insert(key, image);
    return image;
}

} // namespace

QString iconResource(Icon icon)
{
    return u":/icons/"_s + QLatin1String(entry(icon).file) + u".png"_s;
}

std::optional<Icon> iconAt(ImageList list, int index)
{
    if (index < 0)
        return std::nullopt;
    for (const IconEntry &e : Table)
        if ((list == ImageList::Black ? e.black : e.aqua) == index)
            return e.icon;
    return std::nullopt;
}

std::optional<Icon> iconForCaption(const QString &caption)
{
    const QString wanted = caption.trimmed().toUpper();
    for (const IconEntry &e : Table)
        if (e.caption && wanted == QString::fromUtf8(e.caption))
            return e.icon;
    return std::nullopt;
}

QColor listColour(ImageList list)
{
    // The aqua icons sit on accent-filled buttons: a pale aqua reads on that face.
    return list == ImageList::Black ? QColor(Qt::black) : QColor(224, 255, 255);
}

QPixmap iconPixmap(Icon icon, const QColor &colour, int size)
{
    // The set draws in one colour: the picture's coverage is kept and filled with the colour asked.
    QImage image = masque(icon, size != 24);
    if (image.isNull()) {
        QPixmap empty(size, size);
        empty.fill(Qt::transparent);
        return empty;
    }
    if (image.width() != size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon makeIcon(Icon icon, const QColor &colour)
{
    QIcon result;
    for (int size : {16, 24, 32, 48})
        result.addPixmap(iconPixmap(icon, colour, size));
    return result;
}

QIcon listIcon(ImageList list, int index)
{
    const auto icon = iconAt(list, index);
    return icon ? makeIcon(*icon, listColour(list)) : QIcon();
}

} // namespace velora::ui
