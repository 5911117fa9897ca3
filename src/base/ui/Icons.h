#pragma once
// The icons of the windows, from the SVG set in resources/icons drawn to PNG at build time.
// Windows address them by name, by the index of the shared black and aqua image lists (the order
// the windows were designed against), or by the caption of a menu action.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

namespace velora::ui {

enum class Icon {
    Menu,
    Settings,
    Quit,
    Help,
    Planning,
    Dashboard,
    Save,
    Cancel,
    Close,
    Validate,
    Create,
    Modify,
    View,
    Send,
    Run,
    Delete,
    History,
    Verify,
    RegisterClient,
    AddAppointment,
    DeleteAppointment,
    EditAppointment,
    Invoice,
    ExportPdf,
    ExportAgenda,
    Package,
    TestConnection,
    RequestList,
    Clients,
    Recurrence,
    Search,
    First,
    Prior,
    Next,
    Last,
    Back,
    Login,
    ShowPassword,
    HidePassword,
    Clear,
    Information,
    Question,
    Error,
};

enum class ImageList {
    Black, // VILBlack: menus and captioned buttons
    Aqua,  // VILAqua: image-only buttons
};

// Resource path of the icon's picture (24 pixels; the 48-pixel one ends in "@2x.png").
QString iconResource(Icon icon);

// The icon at `index` of a shared image list; nullopt for an index no window uses.
std::optional<Icon> iconAt(ImageList list, int index);
// The icon of a side-menu action, by its caption ("SAUVEGARDER", "FERMER", …).
std::optional<Icon> iconForCaption(const QString &caption);

// The colour each list draws its icons in.
QColor listColour(ImageList list);

QPixmap iconPixmap(Icon icon, const QColor &colour, int size);
QIcon makeIcon(Icon icon, const QColor &colour);
QIcon listIcon(ImageList list, int index); // null icon for an unused index

} // namespace velora::ui
