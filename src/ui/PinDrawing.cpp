/*
 * Draws an illustration of a mock window with a capture card held by a red pin, above it and to
 * its right, that rises and settles as m_lift moves between 0 and 1. A QVariantAnimation made on
 * the first show drives m_lift and repaints. Its finished handler flips the direction and restarts
 * it, so the card bobs while shown. hideEvent pauses it and showEvent resumes it. When motion is
 * reduced, by the constructor's Motion or by the desktop setting, no animation is made and m_lift
 * stays 0.
 */
#include "PinDrawing.h"

#include "pins/SoftShadow.h"
#include "ui/Palette.h"
#include "ui/ReduceMotion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

qreal mix(qreal down, qreal up, qreal t)
{
    // Linear interpolation: t = 0 gives down and t = 1 gives up; for example mix(7, 12, 0.5) =
    // 9.5.
    return down + (up - down) * t;
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

void drawWindowMock(QPainter &p, const QRectF &frame, const QPalette &palette)
{
    const QColor secondary = withAlpha(palette.color(QPalette::WindowText), 0.55);
    p.fillPath(rounded(frame, 12), palette.color(QPalette::Window));
    p.setPen(QPen(secondary, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-wide stroke on whole pixels inside the filled frame.
    p.drawPath(rounded(frame.adjusted(0.5, 0.5, -0.5, -0.5), 12));

    const QPointF origin = frame.topLeft() + QPointF(14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(secondary, 0.35));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(origin.x() + i * (9 + 6), origin.y(), 9, 9));
    qreal y = origin.y() + 9 + 10;
    p.setBrush(withAlpha(secondary, 0.20));
    // Four bars with widths of 198, 154, 176 and 121 (shares of 220), each 7 tall and 17 below the
    // last, starting 10 under the dots.
    for (qreal share : {0.9, 0.7, 0.8, 0.55}) {
        p.drawRoundedRect(QRectF(origin.x(), y, share * 220, 7), 3.5, 3.5);
        y += 7 + 10;
    }
}

void drawCapture(QPainter &p, const QRectF &frame, qreal t)
{
    const QPainterPath card = rounded(frame, 9);
    // The shadow follows the lift: the alpha goes from 0.2 to 0.28, the next value from 10 to 16
    // and the point's y from 7 to 12 as t goes from 0 to 1.
    drawSoftShadow(p, card, QColor(0, 0, 0, qRound(255 * mix(0.2, 0.28, t))), mix(10, 16, t),
                   QPointF(0, mix(7, 12, t)));
    p.fillPath(card, Qt::white);

    // A 5-point white margin surrounds the picture, and its corner radius of 6 against the card's
    // 9 keeps the inner curve following the outer one.
    const QRectF picture = frame.adjusted(5, 5, -5, -5);
    QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.12f, 0.49f, 0.94f));
    gradient.setColorAt(1, QColor::fromRgbF(0.36f, 0.66f, 0.98f));
    p.fillPath(rounded(picture, 6), gradient);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, qRound(255 * 0.85)));
    qreal x = picture.left() + 12;
    const qreal bottom = picture.bottom() - 12;
    for (qreal share : {0.35, 0.6, 0.45, 0.8, 0.65}) {
        const qreal height = share * 70;
        p.drawRoundedRect(QRectF(x, bottom - height, 14, height), 2, 2);
        x += 14 + 6;
    }

    // The small red pin at the middle of the top edge.
    const QRectF head(frame.center().x() - 8, frame.top() - 8, 16, 16);
    // Radius 8 on a 16-square rect makes the shadow path the same circle as the head drawn next.
    drawSoftShadow(p, rounded(head, 8), QColor(0, 0, 0, qRound(255 * 0.3)), 3, QPointF(0, 1.5));
    p.setBrush(Palette::brandRed());
    p.drawEllipse(head);
    p.setBrush(QColor(255, 255, 255, qRound(255 * 0.45)));
    // A small white highlight toward the head's upper left, at 45% alpha.
    p.drawEllipse(QRectF(head.left() + 3.5, head.top() + 3, 5, 5));
}

} // namespace

PinDrawing::PinDrawing(QWidget *parent, Motion motion) : QWidget(parent), m_motion(motion)
{
    setObjectName(QStringLiteral("pinDrawing"));
    setAccessibleName(QStringLiteral("A capture floating above a window, held by a red pin"));
    setMinimumHeight(210);
    // The fixed vertical policy, the minimum of 210 and the sizeHint height of 210 together pin
    // the height to 210, while the width follows the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool PinDrawing::reducesMotion() const
{
    // An explicit Motion choice wins; only FollowDesktop falls through to the desktop setting,
    // which is cached for the process.
    switch (m_motion) {
    case Motion::Reduced:
        return true;
    case Motion::Full:
        return false;
    case Motion::FollowDesktop:
        break;
    }
    return ReduceMotion::desktopReducesMotion();
}

bool PinDrawing::isAnimating() const
{
    // The pointer stays null until a show that allows motion, so a reduced-motion drawing never
    // reports animating.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void PinDrawing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The answer cannot change during the process, because the Motion is fixed and the desktop
    // value is cached. Returning here therefore means no animation is ever made and m_lift stays
    // 0.
    if (reducesMotion())
        return;
    if (!m_animation) {
        // Up over 1.6 s, eased at both ends, then back down the same way, for
        // as long as the drawing is shown.
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        // One direction takes 1600 ms, so a full rise and fall lasts 3.2 s.
        m_animation->setDuration(animationDurationMs);
        m_animation->setEasingCurve(QEasingCurve::InOutSine);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // Each step stores the eased value in m_lift and schedules a repaint; paintEvent reads
            // m_lift to place the card.
            m_lift = value.toReal();
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            // Flipping the direction when a run ends and starting again makes the value sweep 0 to
            // 1, then 1 to 0, and so on without end.
            m_animation->setDirection(m_animation->direction() == QAbstractAnimation::Forward
                                          ? QAbstractAnimation::Backward
                                          : QAbstractAnimation::Forward);
            m_animation->start();
        });
    }
    // A paused animation resumes where the hide left it instead of restarting, and Stopped covers
    // the first show.
    if (m_animation->state() == QAbstractAnimation::Paused)
        m_animation->resume();
    else if (m_animation->state() == QAbstractAnimation::Stopped)
        m_animation->start();
}

void PinDrawing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Pausing rather than stopping keeps the current time and direction for the next showEvent and
    // stops repaints while hidden.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void PinDrawing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // The window mock is 300 × 170, with its centre 50 left of and 10 below the widget's centre.
    drawWindowMock(painter, QRectF(centre + QPointF(-50, 10) - QPointF(150, 85), QSizeF(300, 170)), palette());
    // The capture's centre sits 90 right of the widget's centre, and from 8 above it at lift 0 to
    // 18 above at lift 1. Painted after the window, the 160 × 115 card overlaps it.
    const QPointF captureCentre = centre + QPointF(90, mix(-8, -18, m_lift));
    drawCapture(painter, QRectF(captureCentre - QPointF(80, 57.5), QSizeF(160, 115)), m_lift);
}
