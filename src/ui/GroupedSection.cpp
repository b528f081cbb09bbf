/*
 * Provides the pieces of a grouped form. The TextStyle helpers restyle a widget by changing a copy
 * of its palette or font. GroupedBox paints a rounded, bordered panel whose fill depends on the
 * window colour. GroupedSection stacks an optional header label, one GroupedBox holding the rows,
 * and a footer label created on first use. addRow places a RowSeparator before every row except
 * the first.
 */
#include "GroupedSection.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace TextStyle {

// Both WindowText and Text are dimmed to 62% alpha, so labels and text-entry widgets fade alike.
void makeSecondary(QWidget *widget)
{
    QPalette palette = widget->palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.62);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

void makeCaption(QWidget *widget)
{
    QFont font = widget->font();
    // The size comes from the application font, not the widget's own, so repeated calls do not
    // shrink it further. For example, a 10 pt application font gives 8.5 pt.
    font.setPointSizeF(QApplication::font().pointSizeF() * 0.85);
    widget->setFont(font);
}

void setPixelSize(QWidget *widget, int pixels, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    widget->setFont(font);
}

} // namespace TextStyle

GroupedBox::GroupedBox(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void GroupedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    // A window colour with lightness below 0.5 counts as a dark theme, and the box is filled 25%
    // lighter than the window. Otherwise the Base colour is used.
    const bool dark = window.lightnessF() < 0.5;
    const QColor fill = dark ? window.lighter(125) : palette().color(QPalette::Base);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.10);
    QPainterPath box;
    // The rect is inset by half a pixel so the 1-pixel antialiased border is not clipped at the
    // widget's edges.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(box, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(box);
}

namespace {

// The thin line between two rows of a box.
class RowSeparator : public QWidget
{
public:
    explicit RowSeparator(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.10);
        painter.fillRect(rect(), line);
    }
};

} // namespace

GroupedSection::GroupedSection(const QString &header, QWidget *parent)
    : QWidget(parent), m_box(new GroupedBox(this)), m_rows(new QVBoxLayout(m_box))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        auto *title = new QLabel(header, this);
        title->setObjectName(QStringLiteral("sectionHeader"));
        QFont headerFont = title->font();
        headerFont.setWeight(QFont::DemiBold);
        title->setFont(headerFont);
        title->setContentsMargins(10, 0, 0, 0);
        layout->addWidget(title);
    }
    m_rows->setContentsMargins(12, 6, 12, 6);
    m_rows->setSpacing(6);
    layout->addWidget(m_box);
}

void GroupedSection::addRow(QWidget *row)
{
    // Post-increment means the first call sees 0 and adds no separator, and each later call adds
    // one before its row.
    if (m_rowCount++ > 0)
        m_rows->addWidget(new RowSeparator(m_box));
    // Rows are reparented into the box, so they are drawn on top of the rounded panel whatever
    // parent the caller gave them.
    row->setParent(m_box);
    m_rows->addWidget(row);
}

void GroupedSection::setFooter(const QString &text)
{
    // The footer label is created and appended below the box only once. Later calls just replace
    // its text.
    if (!m_footer) {
        m_footer = new QLabel(this);
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(10, 0, 10, 0);
        TextStyle::makeCaption(m_footer);
        TextStyle::makeSecondary(m_footer);
        layout()->addWidget(m_footer);
    }
    m_footer->setText(text);
}
