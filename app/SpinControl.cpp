/*
 * Turns clicks on two stacked arrow buttons, and the Up and Down keys, into one signal:
 * stepped(+1) or stepped(-1).
 */
#include "SpinControl.h"

#include <QKeyEvent>
#include <QToolButton>

SpinControl::SpinControl(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    // The control itself takes the focus, by Tab only; the arrows refuse it, so key presses arrive
    // at keyPressEvent.
    setFocusPolicy(Qt::TabFocus);
    for (QToolButton *arrow : {m_up, m_down}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down repeats clicked, and with it stepped.
        arrow->setAutoRepeat(true);
        arrow->setIconSize(QSize(7, 4));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

void SpinControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    // The lower arrow takes the odd pixel: a height of 21 gives 10 and 11.
    m_down->setGeometry(0, upper, width(), height() - upper);
}

void SpinControl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up) {
        emit stepped(+1);
    } else if (event->key() == Qt::Key_Down) {
        emit stepped(-1);
    } else {
        QWidget::keyPressEvent(event);
    }
}
