#pragma once
// The window shown while start-up asks the publisher's web server for the current build.

#include <QDialog>

class QLabel;

namespace velora::ui {

class TFrmAttenteMaj : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAttenteMaj(QWidget *parent = nullptr);
    QLabel *Label1() const { return m_label; }

private:
    QLabel *m_label;
};

} // namespace velora::ui
