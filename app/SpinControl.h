#pragma once

#include <QWidget>

class QToolButton;

// A pair of small up and down arrows attached at the right edge of a partner control.
// It knows nothing of the partner's content: it only reports which arrow was pressed.
class SpinControl : public QWidget
{
    Q_OBJECT
public:
    explicit SpinControl(QWidget *parent = nullptr);

    QToolButton *upArrow() const { return m_up; }
    QToolButton *downArrow() const { return m_down; }

signals:
    void stepped(int delta);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QToolButton *m_up;
    QToolButton *m_down;
};
