#include "base/ui/FAttenteChargement.h"

#include "base/ui/UComponents.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

TFrmAttenteChargement::TFrmAttenteChargement(QWidget *parent)
    : QDialog(parent), m_label(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setObjectName(u"FrmAttenteChargement"_s);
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
    m_label->setFont(ui::uiFont(9));
    m_bar->setObjectName(u"BarreAttente"_s);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_bar);
}

void TFrmAttenteChargement::setTexte(const QString &text)
{
    m_label->setText(text);
}

void TFrmAttenteChargement::setProgression(int done, int total)
{
    if (total > 0) {
        m_bar->setRange(0, total);
        m_bar->setValue(qBound(0, done, total));
    } else {
        m_bar->setRange(0, 0);
    }
}

void TFrmAttenteChargement::peindre()
{
    repaint();
    // Let the window system draw it before the call blocks the loop again; no user input meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

AttenteChargement::AttenteChargement(const QString &text, QWidget *parent)
    : m_window(std::make_unique<TFrmAttenteChargement>(parent))
{
    m_window->setTexte(text);
    m_window->show();
    m_window->peindre();
}

AttenteChargement::~AttenteChargement() = default;

} // namespace velora
