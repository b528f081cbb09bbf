/*
 * Builds the scrollable About page: a header with the drawn icon, name, description, selectable
 * version line and copy button, then one row per entry of components() inside a GroupedSection,
 * then a divider and a credit line that links to the site. Everything sits on one page widget that
 * is handed to the scroll area last. IconView repaints the application icon into its fixed square
 * each time it is drawn. The copy button is kept in m_copy so that copyButton() can return it.
 */
#include "AboutView.h"

#include "app/AppEnvironment.h"
#include "platform/ApplicationIcon.h"
#include "support/AppInfo.h"
#include "support/CopySupportInfoButton.h"
#include "ui/GroupedSection.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One value sets both width and height of IconView, so the icon is always drawn square.
constexpr int iconSide = 104;

// The application icon at whatever scale its screen has.
class IconView : public QWidget
{
public:
    explicit IconView(QWidget *parent) : QWidget(parent) { setFixedSize(iconSide, iconSide); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The icon is fitted into the whole widget rect, so its painted size follows iconSide.
        applicationIcon().paint(&painter, rect());
    }
};

} // namespace

// Each entry is name, purpose and licence, in the field order of Component. Rows appear on the
// page in this list's order, and a new list is built on every call.
QList<AboutView::Component> AboutView::components()
{
    return {
        {QStringLiteral("Qt 6"), QStringLiteral("windows, drawing, clipboard, network"), QStringLiteral("GNU LGPL v3")},
        {QStringLiteral("libxcb and xcb-util"), QStringLiteral("screen reading and global shortcuts on X11"),
         QStringLiteral("MIT")},
        {QStringLiteral("xkbcommon"), QStringLiteral("keyboard layouts"), QStringLiteral("MIT")},
        {QStringLiteral("libcanberra"), QStringLiteral("the shutter sound"), QStringLiteral("GNU LGPL v2.1 or later")},
        {QStringLiteral("libpng"), QStringLiteral("PNG images"), QStringLiteral("libpng licence")},
        {QStringLiteral("zlib"), QStringLiteral("compression"), QStringLiteral("zlib licence")},
        {QStringLiteral("libdeflate"), QStringLiteral("fast PNG compression"), QStringLiteral("MIT")},
        {QStringLiteral("PipeWire"), QStringLiteral("reading the screen on Wayland desktops"), QStringLiteral("MIT")},
        {QStringLiteral("OpenSSL"), QStringLiteral("checking the signature of updates"),
         QStringLiteral("Apache License 2.0")},
    };
}

AboutView::AboutView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("aboutView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // A resizable scroll widget makes the page follow the viewport's width, which lets the
    // word-wrapped description and credit reflow instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the page width stays the same whether or not the content
    // overflows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("aboutPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(0);

    // Header: icon with its shadow, then name, description, version and copy.
    auto *header = new QHBoxLayout;
    header->setSpacing(22);
    auto *icon = new IconView(page);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    auto *shadow = new QGraphicsDropShadowEffect(icon);
    // Alpha is 0.15 of 255, so 38.25 truncated to 38.
    shadow->setColor(QColor(0, 0, 0, int(0.15 * 255)));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 6);
    icon->setGraphicsEffect(shadow);
    header->addWidget(icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *name = new QLabel(QStringLiteral("Tacklet"), page);
    name->setObjectName(QStringLiteral("aboutName"));
    TextStyle::setPixelSize(name, 30, QFont::Bold);
    auto *description = new QLabel(
        QStringLiteral("Capture any part of your screen and pin it above your other windows, so it stays in sight "
                       "while you work. Every capture is kept, on all your computers."),
        page);
    description->setObjectName(QStringLiteral("aboutDescription"));
    description->setWordWrap(true);
    TextStyle::setPixelSize(description, 15);
    {
        // The palette is copied and only WindowText is changed, to 80% opacity, so every other
        // colour role of the label stays as inherited.
        QPalette palette = description->palette();
        QColor text = palette.color(QPalette::WindowText);
        text.setAlphaF(0.8);
        palette.setColor(QPalette::WindowText, text);
        description->setPalette(palette);
    }
    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(0, 2, 0, 0);
    versionRow->setSpacing(12);
    auto *version = new QLabel(AppInfo::versionLine(), page);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // The version can be selected and copied by mouse or keyboard. The I-beam cursor signals that
    // it can be selected.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version->setCursor(Qt::IBeamCursor);
    TextStyle::makeSecondary(version);
    m_copy = new CopySupportInfoButton(m_model, page);
    m_copy->setToolTip(QStringLiteral("Copies the version and your computer's setup (no captures or email), to paste "
                                      "in a message to support."));
    // Screen readers get the same explanation that the tooltip shows.
    m_copy->setAccessibleDescription(m_copy->toolTip());
    versionRow->addWidget(version, 0, Qt::AlignVCenter);
    versionRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    // The stretch keeps the version and the button packed at the left instead of spread across the
    // row.
    versionRow->addStretch(1);
    column->addWidget(name);
    column->addWidget(description);
    column->addLayout(versionRow);
    // Only the text column stretches, so the icon keeps its fixed width while the window resizes.
    header->addLayout(column, 1);
    layout->addLayout(header);

    // The components Tacklet is built on, each with its licence.
    layout->addSpacing(26);
    auto *heading = new QLabel(QStringLiteral("Built with open source"), page);
    heading->setObjectName(QStringLiteral("aboutComponentsHeading"));
    TextStyle::setPixelSize(heading, 20, QFont::Bold);
    layout->addWidget(heading);
    layout->addSpacing(12);

    // An empty header makes GroupedSection skip its own title label. The larger heading above
    // takes that role.
    auto *list = new GroupedSection(QString(), page);
    list->setObjectName(QStringLiteral("aboutComponents"));
    for (const Component &component : components()) {
        // The row is created under the list, but addRow moves it into the list's inner box.
        auto *row = new QWidget(list);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 3, 0, 3);
        rowLayout->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *componentName = new QLabel(component.name, row);
        QFont bold = componentName->font();
        bold.setWeight(QFont::DemiBold);
        // Only the component name is made DemiBold. The purpose line below it gets caption size
        // and secondary colour instead.
        componentName->setFont(bold);
        auto *purpose = new QLabel(component.purpose, row);
        TextStyle::makeCaption(purpose);
        TextStyle::makeSecondary(purpose);
        texts->addWidget(componentName);
        texts->addWidget(purpose);
        rowLayout->addLayout(texts, 1);
        auto *licence = new QLabel(component.licence, row);
        TextStyle::makeSecondary(licence);
        rowLayout->addWidget(licence, 0, Qt::AlignVCenter | Qt::AlignRight);
        // The accessible name joins name and licence with a comma, for example "Qt 6, GNU LGPL
        // v3", so a screen reader reads both in one pass.
        row->setAccessibleName(component.name + QStringLiteral(", ") + component.licence);
        list->addRow(row);
    }
    layout->addWidget(list);

    // Footer: a divider, then the credit line with the product site.
    layout->addSpacing(24);
    auto *divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    {
        QPalette palette = divider->palette();
        QColor line = palette.color(QPalette::WindowText);
        // The divider is an HLine drawn in WindowText, so lowering that role's alpha to 0.15 gives
        // a faint line in any theme.
        line.setAlphaF(0.15);
        palette.setColor(QPalette::WindowText, line);
        divider->setPalette(palette);
    }
    layout->addWidget(divider);
    layout->addSpacing(8);
    const QUrl site = AppEnvironment::siteUrl();
    auto *credit = new QLabel(page);
    credit->setObjectName(QStringLiteral("aboutCredit"));
    // The link target is the fully encoded site URL and the visible text is only its host. Both
    // are HTML-escaped because the label is rich text.
    credit->setText(QStringLiteral("Made with care by the Tacklet developers · <a href=\"%1\">%2</a>")
                        .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(), site.host().toHtmlEscaped()));
    credit->setTextFormat(Qt::RichText);
    // Clicks on the link open it outside the application instead of emitting a signal.
    credit->setOpenExternalLinks(true);
    credit->setWordWrap(true);
    TextStyle::makeSecondary(credit);
    layout->addWidget(credit);
    // The final stretch keeps the content at the top when the page is taller than what it holds.
    layout->addStretch(1);

    // The page is attached only after its whole layout is built. With widgetResizable set, the
    // scroll area then sizes it to the viewport.
    scroll->setWidget(page);
}
