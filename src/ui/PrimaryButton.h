#pragma once

#include <QColor>
#include <QPushButton>
#include <QVariantAnimation>

// The red call-to-action button: semibold white title on brand red, a soft
// red shadow, raised while hovered (unless the desktop turns animations off),
// dimmed and desaturated while disabled.
class PrimaryButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PrimaryButton(const QString &title, QWidget *parent = nullptr);

    static constexpr int cornerRadius = 10;
    static constexpr double disabledOpacity = 0.45;
    static constexpr double disabledSaturation = 0.3;
    static constexpr int hoverAnimationMs = 150;

    // A colour at the given saturation: 1 keeps it, 0 makes it the grey of
    // the same luminance.
    static QColor saturated(const QColor &color, double saturation);
    // True when the desktop (or the style) turns animations off; the button
    // then only changes colour and shadow on hover.
    bool reduceMotion() const;

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The pill without the room kept around it for the shadow and the raise.
    QRect pillRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);
    void paintButton(QPainter &painter, double hover) const;

    bool m_hovering = false;
    QVariantAnimation m_hoverAnimation;
};
