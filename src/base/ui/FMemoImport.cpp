/*
 * Reads a log file whole and shows it in a read-only, fixed-width text pane inside the
 * add-data-ref window frame. LireFichierJournal throws Error when the file cannot be opened or
 * read. The constructor calls it before building the layout, so a failed read stops construction
 * before the window is laid out. The constructor then disables the save and cancel actions and
 * hides their side-menu buttons, which leaves the window as a plain viewer.
 */
#include "base/ui/FMemoImport.h"

#include "base/Error.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

QString LireFichierJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(u"Impossible d'ouvrir le journal « "_s + QDir::toNativeSeparators(path) + u" » : "_s +
                    file.errorString() +
                    u". Vérifiez que le fichier existe et que vous avez le droit de le lire."_s);
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it managed to read, so the device's error state is checked
    // afterwards. A read that stopped midway becomes an Error instead of showing truncated text.
    if (file.error() != QFileDevice::NoError) {
        throw Error(u"Impossible de lire le journal « "_s + QDir::toNativeSeparators(path) + u" » : "_s +
                    file.errorString() + u". Réessayez ; si le problème persiste, contactez le support."_s);
    }
    // The bytes are decoded with the system's local 8-bit encoding.
    return QString::fromLocal8Bit(bytes);
}

TFrmMemoImport::TFrmMemoImport(QWidget *owner, const QString &caption, const QString &path)
    : TFrmAjoutDataRef(owner), m_memo(new QPlainTextEdit(content())), m_path(path)
{
    m_memo->setObjectName(u"MemoImport"_s);
    m_memo->setReadOnly(true);
    // Log lines are laid out in columns: they need a fixed-width font.
    QFont fixe = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixe.setPointSize(9);
    m_memo->setFont(fixe);
    // One setPlainText of the whole text: thousands of lines appended one by one would take seconds.
    m_memo->setPlainText(LireFichierJournal(path));
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);

    // Each of the two inherited actions is disabled as well as hidden, so its shortcut cannot fire
    // either. boutonMenu may return null, so the hide is guarded.
    for (QAction *a : {ActSauvegarder(), ActAnnuler()}) {
        a->setEnabled(false);
        if (QAbstractButton *b = boutonMenu(a))
            b->hide();
    }
    setWindowTitle(caption);
    lblTitle()->setText(caption);
}

} // namespace velora
