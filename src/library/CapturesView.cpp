/*
 * Shows the Captures section as two stacked pages: an empty-state invitation with a Capture
 * button, and a library page with a count header above a LibraryGridView. The constructor builds
 * both pages first, then listens to the library's capturesChanged and to shortcut-name changes.
 * updateFromLibrary picks the page from the capture count and refreshes the count line and its
 * place icon. updateDescription rewrites the empty-state text with the capture shortcut's current
 * key text. Both updates also run once at the end of construction, so the view is right before any
 * signal arrives.
 */
#include "CapturesView.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/AppModel.h"
#include "capture/CaptureCoordinator.h"
#include "library/LibraryGridRules.h"
#include "library/LibraryGridView.h"
#include "library/LibraryViewModel.h"
#include "pins/PinHead.h"
#include "platform/MainThread.h"
#include "ui/PrimaryButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Window text at 60% opacity, taken from the widget's palette at the moment of the call.
QColor secondaryText(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

// The label gets its own palette copy with only WindowText dimmed; other roles keep their values.
void useSecondaryStyle(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryText(label));
    label->setPalette(palette);
}

} // namespace

CapturesView::CapturesView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    TACKLET_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("capturesView"));
    // Pages are indexed in the order they are added below: the empty page first, then the library
    // page.
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    // buildEmptyState creates m_description and m_captureButton, so it must run before
    // updateDescription is first called.
    m_emptyPage = buildEmptyState();
    m_libraryPage = buildLibrary();
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_libraryPage);

    connect(&model.library(), &LibraryViewModel::capturesChanged, this, &CapturesView::updateFromLibrary);
    // The name's first use stores its default and announces it; that happens
    // here, before listening, and the listener compares names by their value.
    const QString captureName = KeyboardShortcuts::Name::captureScreen().rawValue;
    connect(&KeyboardShortcuts::Notifications::instance(), &KeyboardShortcuts::Notifications::shortcutByNameDidChange,
            this, [this, captureName](const KeyboardShortcuts::Name &name) {
                if (name.rawValue == captureName)
                    updateDescription();
            });
    updateDescription();
    // Until this call the stacked layout shows the first page added, the empty one, whatever the
    // count.
    updateFromLibrary();
}

bool CapturesView::isShowingEmptyState() const
{
    // True only when the capture count was zero at the last updateFromLibrary.
    return m_pages->currentWidget() == m_emptyPage;
}

QWidget *CapturesView::buildEmptyState()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("captures.empty"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(10);
    // The stretches here and after the button keep the content vertically centred in the page.
    layout->addStretch(1);

    auto *symbol = new PinHead(28, page);
    symbol->setAccessibleName(QStringLiteral("pin"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto *title = new QLabel(LibraryGridRules::emptyTitle, page);
    title->setObjectName(QStringLiteral("captures.empty.title"));
    QFont titleFont = title->font();
    // One and a half times the label's default size, e.g. 13 pt becomes 19.5 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    m_description = new QLabel(page);
    m_description->setObjectName(QStringLiteral("captures.empty.description"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignHCenter);
    // Caps the wrapped description at 420 pixels so it stays a narrow centred column.
    m_description->setMaximumWidth(420);
    useSecondaryStyle(m_description);
    layout->addWidget(m_description, 0, Qt::AlignHCenter);

    layout->addSpacing(6);
    m_captureButton = new PrimaryButton(QStringLiteral("Capture"), page);
    m_captureButton->setObjectName(QStringLiteral("captures.capture"));
    m_captureButton->setMinimumSize(120, 36);
    QFont buttonFont = m_captureButton->font();
    buttonFont.setPointSizeF(buttonFont.pointSizeF() * 1.15);
    m_captureButton->setFont(buttonFont);
    // The button only asks the model to start a capture; the page changes later through
    // capturesChanged.
    connect(m_captureButton, &QPushButton::clicked, this, [this] { m_model.startCapture(); });
    layout->addWidget(m_captureButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Return (and the keypad's Enter) press the button while the empty state
    // shows; a hidden page's shortcuts do not fire.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), page);
        // With window context the shortcut fires while this window is active, so the page's
        // visibility is what limits it.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_captureButton, &QPushButton::click);
    }
    return page;
}

QWidget *CapturesView::buildLibrary()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("captures.library"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(page);
    header->setMinimumHeight(30);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 14, 20, 6);
    headerLayout->setSpacing(6);
    m_countIcon = new QLabel(header);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("captures.count"));
    useSecondaryStyle(m_count);
    headerLayout->addWidget(m_countIcon);
    headerLayout->addWidget(m_count);
    headerLayout->addSpacing(12);
    headerLayout->addStretch(1);
    layout->addWidget(header);

    // Stretch factor 1 gives the grid all height left under the header.
    m_grid = new LibraryGridView(m_model.coordinator(), m_model.library(), page);
    layout->addWidget(m_grid, 1);
    return page;
}

void CapturesView::updateDescription()
{
    const std::optional<KeyboardShortcuts::Shortcut> shortcut = KeyboardShortcuts::Name::captureScreen().shortcut();
    // With no shortcut assigned, emptyDescription receives nullopt instead of key text.
    m_description->setText(
        LibraryGridRules::emptyDescription(shortcut ? std::optional<QString>(shortcut->nativeText()) : std::nullopt));
}

void CapturesView::updateFromLibrary()
{
    const LibraryViewModel &library = m_model.library();
    const qsizetype count = library.captures().size();
    // Zero captures selects the empty page; any other count selects the library page.
    m_pages->setCurrentWidget(count == 0 ? m_emptyPage : m_libraryPage);
    // The synced-folder place is chosen when the library's availability check holds; otherwise the
    // captures are counted as on this computer.
    const auto place = library.isICloudAvailable() ? LibraryGridRules::LibraryPlace::SyncedFolder
                                                   : LibraryGridRules::LibraryPlace::ThisComputer;
    m_count->setText(LibraryGridRules::countLine(count, place));
    // The accessible name mirrors the visible count line, so assistive tools read the same words.
    m_count->setAccessibleName(m_count->text());
    // Each theme icon falls back to the style's standard drive icon when the theme has no such
    // name.
    const QIcon icon =
        place == LibraryGridRules::LibraryPlace::SyncedFolder
            ? QIcon::fromTheme(QStringLiteral("folder-remote"), style()->standardIcon(QStyle::SP_DriveNetIcon))
            : QIcon::fromTheme(QStringLiteral("drive-harddisk"), style()->standardIcon(QStyle::SP_DriveHDIcon));
    // 14×14 logical pixels scaled by the device pixel ratio, e.g. a ratio of 2 gives a 28×28
    // pixmap.
    m_countIcon->setPixmap(icon.pixmap(QSize(14, 14), devicePixelRatioF()));
}
