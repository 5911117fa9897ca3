#include "app/ui/FAttenteChargement.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

TFrmAttenteChargement::TFrmAttenteChargement(QWidget *parent) : QDialog(parent), m_label(new QLabel(this))
{
    // A title but no border icon: the user cannot close it while the call runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(u"Veuillez patienter quelques instants..."_s);
    setFixedSize(486, 89);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    m_label->setObjectName(u"LblAttente"_s);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(QFont(u"Segoe UI"_s, 10));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
}

void TFrmAttenteChargement::setTexte(const QString &text)
{
    m_label->setText(text);
}

AttenteChargement::AttenteChargement(const QString &text, QWidget *parent)
    : m_window(std::make_unique<TFrmAttenteChargement>(parent))
{
    m_window->setTexte(text);
    m_window->show();
    m_window->repaint();
    // Let the window system draw it before the call blocks the loop; no user input meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

AttenteChargement::~AttenteChargement() = default;

} // namespace velora
