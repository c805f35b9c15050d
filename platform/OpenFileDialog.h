#pragma once

#include <QString>

// The open-file dialog that Add uses. FileName is written before the dialog opens and read after
// it closes; Filter holds label|pattern pairs separated by vertical bars, the first pair offered
// first. Called on the GUI thread only.
class OpenFileDialog
{
public:
    virtual ~OpenFileDialog() = default;

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }

    // Shows the dialog and returns once the user has chosen one file (FileName then holds its
    // full path) or cancelled (FileName is left as it was).
    virtual void ShowOpen() = 0;

private:
    QString m_fileName;
    QString m_filter;
};
