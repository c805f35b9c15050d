/*
 * Paints a bordered, filled box that lets mouse events through to what lies beneath it.
 */
#include "FilledRectangle.h"

#include <QPainter>

FilledRectangle::FilledRectangle(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FilledRectangle::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void FilledRectangle::setBorderColor(const QColor &color)
{
    m_border = color;
    update();
}

void FilledRectangle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    painter.setPen(m_border);
    // A one-pixel pen draws one pixel beyond the given width and height, so both are reduced to
    // keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
