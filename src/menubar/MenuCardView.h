#pragma once

#include "menubar/MenuRowView.h"

#include <QColor>
#include <QImage>
#include <optional>

// The coloured call-to-action card at the top of the tray menu: a rounded
// card in its colour with a white icon and a white title.
class MenuCardView : public MenuRowView
{
    Q_OBJECT

public:
    static constexpr int height = 30;
    static constexpr int minimumWidth = 240;

    MenuCardView(const QString &title, std::optional<QImage> icon, QColor color, std::function<void()> action,
                 QWidget *parent = nullptr);

    const std::optional<QImage> &icon() const { return m_icon; }
    QColor color() const { return m_color; }
    // The card's colour as drawn now: darker while lit.
    QColor fillColor() const;

    // Title width + 66 with the bold menu font, at least 240.
    static int preferredWidth(const QString &title);
    // A white exclamation mark in a circle, 13 points, the card's warning sign.
    static QImage warningIcon(qreal devicePixelRatio);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_icon;
    QColor m_color;
};
