#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

// The small line symbols of the Support rows, the permission row and the
// guide's status, drawn by the program itself so that they look the same on
// every desktop, with or without an icon theme.
namespace GuideSymbols {

// True for the names drawn here: "viewfinder", "pin", "doc.on.clipboard",
// "photo.on.rectangle", "pin.circle", "checkmark.circle.fill", "xmark.circle",
// "hand.point.up.left".
bool has(const QString &name);

// Draws the symbol in one colour, fitted into the square centred in box.
void draw(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

} // namespace GuideSymbols

// One symbol, painted at whatever scale its screen has.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &symbol, const QColor &color, int side, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);
    void setSide(int side);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
};

// A symbol beside a text, both in one colour: the labels with an icon of the
// permission row and the guide's status line.
class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setText(const QString &text);
    void setColor(const QColor &color);
    QString text() const;
    QString symbol() const { return m_icon->symbol(); }
    QLabel *textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    SymbolView *m_icon;
    QLabel *m_text;
};
