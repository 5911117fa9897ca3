/*
 * Renders a widget into a PNG file, creating the file's folder first.
 */
#include "base/ui/UScreenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace velora::ui {

bool saveScreenshot(QWidget *widget, const QString &path)
{
    if (!widget)
        return false;
    // Polishing and activating the layout give a widget that was never shown its style and child
    // geometry before grab() paints it.
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    const QPixmap picture = widget->grab();
    if (picture.isNull())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return picture.save(path, "PNG");
}

} // namespace velora::ui
