#include "QtOpenFileDialog.h"

#include <QFileDialog>
#include <malloc.h>

QtOpenFileDialog::QtOpenFileDialog(QWidget *parent)
    : m_parent(parent)
{ }

QStringList QtOpenFileDialog::nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    return filters;
}

void QtOpenFileDialog::ShowOpen()
{
    {
        QFileDialog dialog(m_parent);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's dialog matches name filters without regard to case, so "*.Mp3" finds song.mp3
        // and SONG.MP3 alike.
        const QStringList filters = nameFilters(Filter());
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) {
            dialog.selectNameFilter(filters.first());
        }
        if (!FileName().isEmpty()) {
            dialog.selectFile(FileName());
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            setFileName(dialog.selectedFiles().first());
        }
    }
    // The dialog's widgets, icons and folder listing are megabytes of small blocks that the C
    // library would keep resident once freed, scattered among what the program still uses:
    // hand the free pages back.
    malloc_trim(0);
}
