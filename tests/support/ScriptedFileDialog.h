#pragma once

#include "OpenFileDialog.h"

#include <QStringList>
#include <deque>

// An open-file dialog whose answers a test lines up beforehand: a path is chosen, an empty
// answer is a cancel. It records the FileName and Filter it saw as it opened.
class ScriptedFileDialog : public OpenFileDialog
{
public:
    void answer(const QString &path) { m_answers.push_back(path); }
    void cancel() { m_answers.emplace_back(); }

    void ShowOpen() override
    {
        m_fileNamesAtOpen << FileName();
        m_filtersAtOpen << Filter();
        if (m_answers.empty()) {
            return;
        }
        const QString next = m_answers.front();
        m_answers.pop_front();
        if (!next.isEmpty()) {
            setFileName(next);
        }
    }

    const QStringList &fileNamesAtOpen() const { return m_fileNamesAtOpen; }
    const QStringList &filtersAtOpen() const { return m_filtersAtOpen; }

private:
    std::deque<QString> m_answers;
    QStringList m_fileNamesAtOpen;
    QStringList m_filtersAtOpen;
};
