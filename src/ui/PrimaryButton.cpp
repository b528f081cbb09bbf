/*
 * Paints a custom pill-shaped push button whose widget rect is the pill plus fixed margins kept
 * for a blurred shadow and a hover raise. A QVariantAnimation from 0 to 1 holds the hover amount;
 * it runs forwards on enter and backwards on leave, and each step repaints. paintButton uses that
 * amount to blend the fill colour, the shadow strength and the raise. When disabled, the resting
 * look is painted offscreen, desaturated pixel by pixel and drawn at reduced opacity. Reduced
 * motion removes only the raise; colour and shadow still change.
 */
#include "PrimaryButton.h"

#include "ui/Palette.h"
#include "ui/ReduceMotion.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace {

// Room around the pill for the shadow below it and the raise above it.
constexpr QMargins shadowRoom{10, 6, 10, 12};
constexpr int horizontalPadding = 18;
constexpr int verticalPadding = 9;
// Pixels the pill moves up at full hover; the 6-point top margin of shadowRoom leaves room for it.
constexpr int raiseHeight = 2;

QColor mix(const QColor &from, const QColor &to, double amount)
{
    // A channel-wise linear blend in floating point, alpha included: amount 0 gives from and 1
    // gives to.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

// A soft shadow: the shape drawn small and scaled back up smoothly.
QImage blurredShape(const QSize &size, const QPainterPath &shape, const QColor &color, double radius)
{
    // The downscale factor is half the radius but at least 2, so radius 8 gives 4 and radius 12
    // gives 6.
    const int factor = std::max(2, int(radius / 2));
    // Adding factor − 1 before dividing keeps the small image large enough to cover the widget
    // once it is scaled back up.
    QImage small((size + QSize(factor - 1, factor - 1)) / factor, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter p(&small);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawing the full-size path through a 1/factor scale rasterises it small; the smooth
        // scale-up then spreads its edges into a blur.
        p.scale(1.0 / factor, 1.0 / factor);
        p.fillPath(shape, color);
    }
    return small.scaled(small.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

PrimaryButton::PrimaryButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setAccessibleName(title);
    // WA_Hover makes the widget receive hover events and repaint on them.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    setFont(semibold);
    // With a Fixed policy the layout always gives the sizeHint: the text, the padding and the
    // shadow room.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hoverAnimation.setDuration(hoverAnimationMs);
    m_hoverAnimation.setEasingCurve(QEasingCurve::OutCubic);
    m_hoverAnimation.setStartValue(0.0);
    m_hoverAnimation.setEndValue(1.0);
    // This only repaints; paintEvent reads currentValue, so the animation's value is the single
    // source of the hover amount.
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QColor PrimaryButton::saturated(const QColor &color, double saturation)
{
    // Luminance weights of sRGB primaries.
    const double luminance = 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
    const auto channel = [&](double value) {
        // Each channel moves away from the luminance grey by the saturation factor and is clamped
        // to 0..1. For example, with a luminance of 0.3 and saturation 0.3, a channel of 0.9
        // becomes 0.3 + 0.6 × 0.3 = 0.48.
        return float(std::clamp(luminance + (value - luminance) * saturation, 0.0, 1.0));
    };
    return QColor::fromRgbF(channel(color.redF()), channel(color.greenF()), channel(color.blueF()), color.alphaF());
}

bool PrimaryButton::reduceMotion() const
{
    // Motion counts as reduced when either the style reports a zero animation duration for this
    // widget or the cached desktop setting says animations are off.
    return style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) == 0 ||
           ReduceMotion::desktopReducesMotion();
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text 80 wide in a font 16 high gives a pill of 116 × 34 (18 padding each side, 9 above and
    // below), and the shadow room grows that to 136 × 52.
    const QSize pill(metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding);
    return pill.grownBy(shadowRoom);
}

QSize PrimaryButton::minimumSizeHint() const
{
    // Equal to sizeHint, so layouts never squeeze the pill or its shadow room.
    return sizeHint();
}

QRect PrimaryButton::pillRect() const
{
    // This is the inverse of sizeHint: removing the same margins leaves the pill inset 10 left and
    // right, 6 from the top and 12 from the bottom.
    return rect().marginsRemoved(shadowRoom);
}

void PrimaryButton::setHovering(bool hovering)
{
    // A disabled button never takes the hover look.
    hovering = hovering && isEnabled();
    // Nothing happens when the state is unchanged, so repeated enter or enable events do not
    // restart the animation.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // The animation is stopped before its direction changes and is started again: forwards toward
    // 1 for hover-on, backwards toward 0 for hover-off.
    m_hoverAnimation.stop();
    m_hoverAnimation.setDirection(hovering ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_hoverAnimation.start();
    update();
}

void PrimaryButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    setHovering(true);
}

void PrimaryButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    setHovering(false);
}

void PrimaryButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Hover is re-evaluated on enabling, so a pointer already over the button gets the hover
        // look without a new enter event.
        setHovering(isEnabled() && underMouse());
        if (!isEnabled()) {
            // On disable the animation is stopped and reset to time 0 going forward; paintEvent
            // ignores it while disabled.
            m_hoverAnimation.stop();
            m_hoverAnimation.setDirection(QAbstractAnimation::Forward);
            m_hoverAnimation.setCurrentTime(0);
        }
        update();
    }
}

void PrimaryButton::paintButton(QPainter &painter, double hover) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The pill is not raised while pressed or when motion is reduced, so it sits at rest under a
    // click.
    const bool lifted = !isDown() && !reduceMotion();
    // At a hover of 0.5 the pill moves up 1 pixel, and at full hover 2.
    const QRectF pill = QRectF(pillRect()).translated(0, lifted ? -raiseHeight * hover : 0);
    QPainterPath shape;
    shape.addRoundedRect(pill, cornerRadius, cornerRadius);

    QColor shadowColor = Palette::brandRed();
    // Hover strengthens the shadow: its alpha goes from 0.30 to 0.55 and its radius from 8 to 12,
    // and it is always cast 4 below the pill.
    shadowColor.setAlphaF(float(0.30 + 0.25 * hover));
    const double shadowRadius = 8 + 4 * hover;
    // A new blurred image the size of the whole widget is built on every paint.
    const QImage shadow = blurredShape(size(), shape.translated(0, 4), shadowColor, shadowRadius);
    painter.drawImage(QPoint(0, 0), shadow);

    // The fill blends from brandRed to brandRedDark by the hover amount.
    painter.fillPath(shape, mix(Palette::brandRed(), Palette::brandRedDark(), hover));
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(pill, Qt::AlignCenter, text());
    // The focus ring lies 2 outside the pill, and its corner radius grows by 2 so it stays
    // concentric.
    if (hasFocus() && isEnabled()) {
        QPen focus(palette().color(QPalette::Highlight), 2);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), cornerRadius + 2, cornerRadius + 2);
    }
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isEnabled()) {
        paintButton(painter, m_hoverAnimation.currentValue().toDouble());
        return;
    }
    // Disabled: the resting look, desaturated, then drawn at reduced opacity.
    const qreal ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter offscreen(&image);
        // A hover of 0 means the disabled look is always the resting pill.
        paintButton(offscreen, 0.0);
    }
    // Converting to non-premultiplied ARGB lets saturated() work on the real colour values rather
    // than values scaled by alpha.
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(plain.scanLine(y));
        for (int x = 0; x < plain.width(); ++x)
            line[x] = saturated(QColor::fromRgba(line[x]), disabledSaturation).rgba();
    }
    // The whole desaturated image is then drawn at 45% opacity.
    painter.setOpacity(disabledOpacity);
    painter.drawImage(QPoint(0, 0), plain);
}
