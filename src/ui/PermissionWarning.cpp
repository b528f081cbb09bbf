/*
 * Builds an orange-tinted banner row: a drawn warning badge, a bold title over a wrapped, dimmer
 * detail line, and a PrimaryButton that runs the supplied callback when clicked. The constructor
 * lays out the child widgets once. After that, paintEvent only draws the rounded translucent
 * background behind them, tinted from the palette's orange for this widget's appearance. The
 * callback is held in m_turnOn and may be empty; clicks then do nothing.
 */
#include "PermissionWarning.h"

#include "ui/Palette.h"
#include "ui/PrimaryButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The white exclamation mark on an orange disc.
class WarningBadge : public QWidget
{
public:
    explicit WarningBadge(QWidget *parent) : QWidget(parent)
    {
        // The fixed square size makes drawEllipse on rect() a circle, and the glyph offsets below
        // fit inside 26 points around a centre of 13.
        setFixedSize(26, 26);
        // Left empty because the banner itself carries the title and detail as its accessible name
        // and description.
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::warningOrangeSolid());
        painter.drawEllipse(rect());
        painter.setBrush(Qt::white);
        const QPointF centre = QRectF(rect()).center();
        // The bar runs from 7 above the centre to 2 below it, 3.2 wide with fully rounded ends; in
        // the 26-point badge that is y 6 to 15.
        painter.drawRoundedRect(QRectF(centre.x() - 1.6, centre.y() - 7, 3.2, 9), 1.6, 1.6);
        // The dot sits 5 below the centre, so its top is at 16.2, leaving a 1.2 gap under the
        // bar's bottom at 15.
        painter.drawEllipse(QPointF(centre.x(), centre.y() + 5), 1.8, 1.8);
    }
};

} // namespace

PermissionWarning::PermissionWarning(const QString &title, const QString &detail, std::function<void()> turnOn,
                                     QWidget *parent)
    : QWidget(parent), m_turnOn(std::move(turnOn)), m_button(new PrimaryButton(tr("Turn On…"), this))
{
    setObjectName(QStringLiteral("permissionWarning"));
    setAccessibleName(title);
    setAccessibleDescription(detail);

    auto *layout = new QHBoxLayout(this);
    // The button keeps room for its shadow on the right; the pill itself sits
    // 14 points from the edge.
    layout->setContentsMargins(14, 8, 4, 6);
    layout->setSpacing(12);
    // Stretch 0 keeps the badge at its fixed 26 x 26 while the text column takes the spare width.
    layout->addWidget(new WarningBadge(this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("permissionWarning.title"));
    QFont semibold = titleLabel->font();
    semibold.setWeight(QFont::DemiBold);
    titleLabel->setFont(semibold);
    auto *detailLabel = new QLabel(detail, this);
    detailLabel->setObjectName(QStringLiteral("permissionWarning.detail"));
    detailLabel->setWordWrap(true);
    // The PlaceholderText role gives the detail the palette's dimmer text colour, so it follows
    // light and dark palettes.
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    // Stretch factor 1 makes the text column absorb spare width, so the button stays at its size
    // hint on the right.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    m_button->setObjectName(QStringLiteral("permissionWarning.turnOn"));
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    // The check is needed because invoking an empty std::function throws std::bad_function_call.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_turnOn)
            m_turnOn();
    });
}

void PermissionWarning::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is looked up on every paint, so a change of appearance shows on the next repaint.
    const QColor orange = Palette::standardOrange(Palette::appearanceOf(this));
    QColor fill = orange;
    // The fill is the orange at 12% alpha and the border the same orange at 40%, so the badge and
    // text stay readable on top.
    fill.setAlphaF(0.12f);
    QColor border = orange;
    border.setAlphaF(0.40f);
    // The border is stroked inside the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}
