#pragma once
// The log viewer: a text file shown whole, read-only, with only "FERMER" in the side menu.

#include "base/ui/FAjoutDataRef.h"

class QPlainTextEdit;

namespace velora {

class TFrmMemoImport : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // Reads the file at once; throws Error (with the system's reason) when it cannot be read, so
    // the window never opens empty.
    TFrmMemoImport(QWidget *owner, const QString &caption, const QString &path);

    QPlainTextEdit *MemoImport() const { return m_memo; }
    const QString &chemin() const { return m_path; }

private:
    QPlainTextEdit *m_memo;
    QString m_path;
};

// The whole text of a log file, written in the platform's ANSI code page (Windows-1252 on a French
// Windows, UTF-8 elsewhere). Throws Error when the file cannot be read.
QString LireFichierJournal(const QString &path);

} // namespace velora
