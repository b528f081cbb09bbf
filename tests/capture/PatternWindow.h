#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

// A borderless window outside the window manager's control that shows a
// picture pixel for pixel at a fixed place.
class PatternWindow : public QWidget
{
public:
    PatternWindow(const QImage &picture, const QPoint &topLeft)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint), m_picture(picture)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(topLeft, picture.deviceIndependentSize().toSize()));
    }

    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_picture);
    }

private:
    QImage m_picture;
};
