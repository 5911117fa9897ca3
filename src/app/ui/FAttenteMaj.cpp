/*
 * Builds a fixed-size white dialog with a centred update-check message. Its flags give it a title
 * bar with no close button, so the user cannot dismiss it. It only lays out its label; showing and
 * closing it are left to the caller.
 */
#include "app/ui/FAttenteMaj.h"

#include "base/ui/UComponents.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora::ui {

TFrmAttenteMaj::TFrmAttenteMaj(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_label(new QLabel(this))
{
    setObjectName(u"FrmAttenteMaj"_s);
    setWindowTitle(u"Veuillez patienter quelques instants..."_s);
    setFixedSize(447, 115);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    m_label->setObjectName(u"Label1"_s);
    m_label->setText(u"Vérification des mises à jour... veuillez patienter"_s);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(uiFont(10));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 4);
    layout->addWidget(m_label);
}

} // namespace velora::ui
