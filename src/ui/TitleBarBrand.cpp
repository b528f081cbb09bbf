/*
 * Builds the main window's brand row: a 24 by 24 application icon and the name "Tacklet" in bold
 * 17-pixel type, both vertically centred and held to the left by a trailing stretch. The icon
 * label draws the application icon straight into its rectangle on each paint instead of holding a
 * pixmap.
 */
#include "TitleBarBrand.h"

#include "platform/ApplicationIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Draws the icon at the screen's scale so it stays sharp at 2x.
class BrandIcon : public QLabel
{
public:
    explicit BrandIcon(QWidget *parent) : QLabel(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        applicationIcon().paint(&painter, rect());
    }
};

} // namespace

TitleBarBrand::TitleBarBrand(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBarBrand"));
    // The row carries one accessible name, the same as its visible text.
    setAccessibleName(QStringLiteral("Tacklet"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new BrandIcon(this), 0, Qt::AlignVCenter);
    auto *name = new QLabel(QStringLiteral("Tacklet"), this);
    QFont font = name->font();
    font.setPixelSize(17);
    font.setBold(true);
    name->setFont(font);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}
