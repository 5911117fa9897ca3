#pragma once
// Pictures of windows for the guided tour and the documentation.

#include <QString>

class QWidget;

namespace velora::ui {

// Renders the widget as it would appear on screen (without the platform's frame) into a PNG file.
// The widget need not be shown; it is laid out first. Returns false when the file cannot be written.
bool saveScreenshot(QWidget *widget, const QString &path);

} // namespace velora::ui
