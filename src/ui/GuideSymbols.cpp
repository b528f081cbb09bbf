/*
 * Draws the guide's small line symbols with QPainter instead of loading images. drawSymbol works
 * in a 24-unit square with a round-capped pen, and a name it does not know draws nothing. draw
 * maps that square into the centred square of any box and restores the painter afterwards.
 * SymbolView paints one symbol through an offscreen layer at the screen's pixel ratio. SymbolLabel
 * pairs a SymbolView with a QLabel in one colour and resizes the icon to the text's line height
 * whenever the font changes.
 */
#include "GuideSymbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace GuideSymbols {

namespace {

// Every symbol is drawn in a 24 × 24 box and scaled to the requested side.
void drawPinHead(QPainter &p, QPointF centre, qreal radius)
{
    p.drawEllipse(centre, radius, radius);
}

void drawSymbol(QPainter &p, const QString &name, const QColor &color)
{
    // Pen width is in 24-unit space and scales with the symbol. At a 16-pixel side the 1.8 width
    // becomes 1.2 pixels.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // Each branch sets the brush and pen it needs. drawPinHead fills with whatever brush is
    // current, so the pin branches set a solid brush first.
    if (name == QLatin1String("viewfinder")) {
        // Four corner brackets around a small dot.
        const qreal a = 3, b = 21, l = 6;
        QPainterPath path;
        // The comma operator only sequences these calls on one line. Each moveTo starts a new,
        // unconnected bracket.
        path.moveTo(a, a + l), path.lineTo(a, a), path.lineTo(a + l, a);
        path.moveTo(b - l, a), path.lineTo(b, a), path.lineTo(b, a + l);
        path.moveTo(b, b - l), path.lineTo(b, b), path.lineTo(b - l, b);
        path.moveTo(a + l, b), path.lineTo(a, b), path.lineTo(a, b - l);
        p.drawPath(path);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
    } else if (name == QLatin1String("pin")) {
        p.drawLine(QPointF(12, 11), QPointF(12, 22));
        p.setBrush(color);
        drawPinHead(p, QPointF(12, 7), 4.5);
    } else if (name == QLatin1String("doc.on.clipboard")) {
        p.drawRoundedRect(QRectF(5, 4.5, 14, 17), 2.5, 2.5);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(9, 2.5, 6, 4), 1.2, 1.2);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
        p.drawLine(QPointF(8.5, 14.5), QPointF(15.5, 14.5));
        p.drawLine(QPointF(8.5, 18), QPointF(13, 18));
    } else if (name == QLatin1String("photo.on.rectangle")) {
        p.drawRoundedRect(QRectF(6, 3, 16, 13), 2, 2);
        p.drawPolyline(QPolygonF{{2, 8}, {2, 21}, {17, 21}});
        QPainterPath hills;
        hills.moveTo(7, 15), hills.lineTo(11.5, 9.5), hills.lineTo(15, 13), hills.lineTo(17, 11), hills.lineTo(21, 15);
        p.drawPath(hills);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(17.5, 6.8), 1.5, 1.5);
    } else if (name == QLatin1String("pin.circle")) {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 17.5));
        p.setBrush(color);
        drawPinHead(p, QPointF(12, 8.5), 3);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // The tick is cut out of the disc, so it shows whatever lies below.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{7.5, 12.3}, {10.7, 15.5}, {16.5, 8.8}});
    } else if (name == QLatin1String("xmark.circle")) {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(8.8, 8.8), QPointF(15.2, 15.2));
        p.drawLine(QPointF(15.2, 8.8), QPointF(8.8, 15.2));
    } else if (name == QLatin1String("hand.point.up.left")) {
        // A pointing finger raised towards the upper left, with its hand.
        QPainterPath hand;
        hand.moveTo(4, 4);
        hand.lineTo(12.5, 12.5);
        hand.moveTo(9.5, 14.5);
        hand.cubicTo(9.5, 14.5, 10.5, 11.0, 14.0, 10.5);
        hand.cubicTo(17.5, 10.0, 20.5, 12.5, 20.5, 16.0);
        hand.cubicTo(20.5, 19.5, 18.0, 21.5, 14.5, 21.5);
        hand.cubicTo(11.5, 21.5, 9.5, 19.0, 9.5, 16.5);
        hand.closeSubpath();
        p.drawPath(hand);
    }
}

} // namespace

bool has(const QString &name)
{
    // The list is built once, on the first call. Its names must match the branches in drawSymbol
    // for has() to be true exactly for symbols that draw something.
    static const QStringList names{
        QStringLiteral("viewfinder"),       QStringLiteral("pin"),
        QStringLiteral("doc.on.clipboard"), QStringLiteral("photo.on.rectangle"),
        QStringLiteral("pin.circle"),       QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("xmark.circle"),     QStringLiteral("hand.point.up.left"),
    };
    return names.contains(name);
}

void draw(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    // The symbol uses the shorter side and is centred. A 40 × 24 box gives side 24, an origin 8
    // units from the left and a scale of 1.
    const qreal side = qMin(box.width(), box.height());
    // Save and restore keep the translation, scale, pen, brush and composition mode set while
    // drawing from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 24.0, side / 24.0);
    drawSymbol(painter, name, color);
    painter.restore();
}

} // namespace GuideSymbols

SymbolView::SymbolView(const QString &symbol, const QColor &color, int side, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(const QString &symbol)
{
    // Setting the same name again causes no repaint.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SymbolView::setSide(int side)
{
    setFixedSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent *)
{
    // The tick of the filled circle is cut out with a clear: draw on a layer
    // of our own so that the clear never reaches the window below.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    // The layer starts fully transparent, so the cleared tick shows as transparent once the layer
    // is drawn onto the widget.
    layer.fill(Qt::transparent);
    {
        // The layer's painter ends with this scope, before the finished image is drawn onto the
        // widget.
        QPainter p(&layer);
        GuideSymbols::draw(p, m_symbol, QRectF(QPointF(0, 0), QSizeF(size())), m_color);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, QWidget *parent)
    : QWidget(parent), m_icon(new SymbolView(symbol, QColor(), 16, this)), m_text(new QLabel(text, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    // The icon is created with an invalid QColor and receives the text colour only here, once the
    // label's palette is available.
    m_icon->setColor(palette().color(QPalette::WindowText));
    setAccessibleName(text);
    refreshIcon();
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    m_icon->setSymbol(symbol);
}

void SymbolLabel::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QString SymbolLabel::text() const
{
    return m_text->text();
}

void SymbolLabel::setColor(const QColor &color)
{
    m_icon->setColor(color);
    QPalette colored = m_text->palette();
    colored.setColor(QPalette::WindowText, color);
    m_text->setPalette(colored);
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base handler runs first. The icon is then resized to match the new font.
    if (event->type() == QEvent::FontChange)
        refreshIcon();
}

void SymbolLabel::refreshIcon()
{
    // The side is the font's line height, but never less than 14. A 17-pixel line gives 17, and a
    // 12-pixel line gives 14.
    m_icon->setSide(qMax(14, QFontMetrics(m_text->font()).height()));
}
