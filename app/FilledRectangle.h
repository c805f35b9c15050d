#pragma once

#include <QColor>
#include <QWidget>

// A rectangle drawn on the window's surface: an opaque fill inside a one-pixel border.
class FilledRectangle : public QWidget
{
public:
    explicit FilledRectangle(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &color);
    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
};
