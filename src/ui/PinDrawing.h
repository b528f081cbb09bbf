#pragma once

#include <QWidget>

class QVariantAnimation;

// The guide's illustration: a capture held by a red pin, floating up and down
// above a window. Still when the desktop turns animations off.
class PinDrawing : public QWidget
{
    Q_OBJECT

public:
    static constexpr int animationDurationMs = 1600;

    enum class Motion { FollowDesktop, Reduced, Full };

    explicit PinDrawing(QWidget *parent = nullptr, Motion motion = Motion::FollowDesktop);

    bool isAnimating() const;
    // 0 = resting on the window, 1 = lifted.
    qreal lift() const { return m_lift; }

    QSize sizeHint() const override { return {400, 210}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool reducesMotion() const;

    Motion m_motion;
    qreal m_lift = 0;
    QVariantAnimation *m_animation = nullptr;
};
