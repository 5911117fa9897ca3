/*
 * Builds a non-modal waiting dialog and a scope guard that owns it. The dialog shows text and a
 * busy bar that becomes a progress bar once setProgression gets a positive total. Cancellation is
 * optional: proposerAnnulation arms a callback and shows "Annuler", interdireAnnulation shows a
 * note instead, and retirerAnnulation hides both. After each of these, ajuster() refits the
 * height. The window ignores every close request and disappears only when AttenteChargement
 * destroys it at the end of its scope.
 */
#include "base/ui/FAttenteChargement.h"

#include "base/ui/UComponents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace velora {

// The child widgets are parented to the dialog, so Qt deletes them with it.
TFrmAttenteChargement::TFrmAttenteChargement(QWidget *parent)
    : QDialog(parent), m_label(new QLabel(this)), m_bar(new QProgressBar(this)), m_note(new QLabel(this)),
      m_annuler(new QPushButton(u"Annuler"_s, this))
{
    setObjectName(u"FrmAttenteChargement"_s);
    // A title but no border icon: the user cannot close it while the call runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(u"Veuillez patienter quelques instants..."_s);
    setFixedWidth(486);
    // Only the width is fixed; the height grows through ajuster() when wrapped text or the note
    // needs room.
    setMinimumHeight(89);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    m_label->setObjectName(u"LblAttente"_s);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(ui::uiFont(9));
    m_bar->setObjectName(u"BarreAttente"_s);
    // A range of 0..0 makes QProgressBar show its busy animation instead of a value.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_note->setObjectName(u"LblNonAnnulable"_s);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setFont(ui::uiFont(8));
    m_note->hide();
    m_annuler->setObjectName(u"BtnAnnuler"_s);
    // With auto-default off, Enter does not press "Annuler" by accident.
    m_annuler->setAutoDefault(false);
    m_annuler->hide();
    connect(m_annuler, &QPushButton::clicked, this, [this] {
        if (!m_onAnnuler)
            return;
        m_annuler->setEnabled(false);
        m_annuler->setText(u"Annulation..."_s);
        // The callback is emptied before it runs, so a second click or Escape during it returns
        // early; it runs at most once for each proposerAnnulation call.
        const auto annuler = std::exchange(m_onAnnuler, {});
        annuler();
    });
    auto *boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(m_annuler);
    boutons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_note);
    layout->addLayout(boutons);
    ajuster();
}

void TFrmAttenteChargement::proposerAnnulation(std::function<void()> annuler)
{
    // Re-arming restores the caption and enables the button again after an earlier cancellation
    // left it disabled.
    m_onAnnuler = std::move(annuler);
    m_note->hide();
    m_annuler->setText(u"Annuler"_s);
    m_annuler->setEnabled(true);
    m_annuler->show();
    m_annuler->setFocus();
    ajuster();
}

void TFrmAttenteChargement::interdireAnnulation(const QString &note)
{
    // Dropping the callback also makes a stray click do nothing.
    m_onAnnuler = {};
    m_annuler->hide();
    m_note->setText(note);
    m_note->show();
    ajuster();
}

void TFrmAttenteChargement::retirerAnnulation()
{
    m_onAnnuler = {};
    m_annuler->hide();
    m_note->hide();
    ajuster();
}

void TFrmAttenteChargement::ajuster()
{
    // The layout is activated first so that sizeHint() reflects widgets just shown or hidden; the
    // height never falls below the minimum of 89.
    layout()->activate();
    resize(width(), qMax(minimumHeight(), sizeHint().height()));
}

void TFrmAttenteChargement::reject()
{
    // Escape would otherwise hide the dialog through QDialog::reject(); here it only presses an
    // available "Annuler", and otherwise does nothing.
    if (m_annuler->isVisible() && m_annuler->isEnabled())
        m_annuler->click();
}

void TFrmAttenteChargement::closeEvent(QCloseEvent *event)
{
    // Every close request, including Alt+F4, is refused; only destruction removes the window.
    event->ignore();
}

void TFrmAttenteChargement::setTexte(const QString &text)
{
    m_label->setText(text);
}

void TFrmAttenteChargement::setProgression(int done, int total)
{
    if (total > 0) {
        m_bar->setRange(0, total);
        // The value is clamped to the range: done 7 of total 5 shows 5, and done -1 shows 0.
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
    // show() rather than exec(), so the constructor returns at once and the caller's blocking call
    // can start.
    m_window->show();
    m_window->peindre();
}

// Defined here, where TFrmAttenteChargement is a complete type, as std::unique_ptr's deleter
// needs.
AttenteChargement::~AttenteChargement() = default;

} // namespace velora
