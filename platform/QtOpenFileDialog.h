#pragma once

#include "OpenFileDialog.h"

#include <QStringList>

class QWidget;

// The open-file dialog of the window system, offering the Filter's pairs as name filters.
class QtOpenFileDialog : public OpenFileDialog
{
public:
    explicit QtOpenFileDialog(QWidget *parent = nullptr);

    void ShowOpen() override;

    // "MP3 Files|*.Mp3|Wave Files|*.wav" becomes {"MP3 Files (*.Mp3)", "Wave Files (*.wav)"}.
    static QStringList nameFilters(const QString &filter);

private:
    QWidget *m_parent;
};
