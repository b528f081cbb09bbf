/*
 * Lays out the main window content: a splitter with a sidebar of section rows and a detail column
 * of stacked pages, one per section. The list and the stack share the order of
 * AppModel::allSections(), so a row index is also the page index. Section choice flows both ways
 * through the model: a row change calls setSection, and sectionChanged calls selectSection. The
 * model also drives the permission warning's visibility and the rating sheet, which opens only
 * while this view is visible and clears the model's flag however it closes.
 */
#include "MainView.h"

#include "app/PreferencesStorage.h"
#include "capture/ScreenCaptureService.h"
#include "library/CapturesView.h"
#include "platform/MainThread.h"
#include "support/RateView.h"
#include "support/SupportView.h"
#include "ui/AboutView.h"
#include "ui/PermissionWarning.h"
#include "ui/SectionSymbols.h"
#include "ui/SettingsView.h"
#include "ui/StatusFooter.h"
#include "ui/TitleBarBrand.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Horizontal inset of the brand row and the permission warning in the detail column.
constexpr int detailPadding = 22;
constexpr int brandHeight = 52;
constexpr int footerPadding = 12;

} // namespace

MainView::MainView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    TACKLET_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("mainView"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The sidebar can be made wider or narrower within its bounds but never
    // collapsed.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("mainView.split"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    split->addWidget(createSidebar());
    split->addWidget(createDetailColumn());
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The sidebar is given its ideal width and the detail column the rest. Sizes are kept within
    // the sidebar's minimum and maximum.
    split->setSizes({sidebarIdealWidth, 10000});
    layout->addWidget(split);

    // This closes the loop with the list's currentRowChanged handler. It stops because
    // selectSection only sets the row when the row differs or nothing is selected.
    connect(&model, &AppModel::sectionChanged, this, &MainView::selectSection);
    connect(&model, &AppModel::screenRecordingAllowedChanged, this,
            [this](bool allowed) { m_warningHolder->setVisible(!allowed); });
    connect(&model, &AppModel::showRatingChanged, this, &MainView::updateRatingSheet);
    // The list and the page start at the model's current section.
    selectSection(model.section());
}

MainView::~MainView()
{
    // The sheet's parent is window(), not this view, so its deletion does not follow this view's.
    delete m_sheet.data();
}

MainView::Session MainView::currentSession()
{
    // The session counts as Wayland when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE equals
    // "wayland" ignoring case.
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
    // Where the desktop portal reads the screen, turning access on is what
    // the X11 wording asks for.
    return wayland && !ScreenCaptureService::readsThroughDesktopPortal() ? Session::Wayland : Session::X11;
}

QString MainView::permissionDetail(Session session)
{
    if (session == Session::Wayland)
        return QStringLiteral("Log in with an X11 session to capture other apps.");
    return QStringLiteral("Tacklet can't capture your screen until you turn it on.");
}

QString MainView::trayHint()
{
    return QStringLiteral("Your panel has no tray, so Tacklet opens this window instead. To keep Tacklet in "
                          "your panel, add a tray to it (on GNOME: the AppIndicator extension).");
}

QWidget *MainView::createSidebar()
{
    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_sidebar->setAutoFillBackground(true);
    m_sidebar->setBackgroundRole(QPalette::AlternateBase);
    auto *column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    m_list = new QListWidget(m_sidebar);
    m_list->setObjectName(QStringLiteral("sidebar.sections"));
    m_list->setAccessibleName(QStringLiteral("Sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(18, 18));
    m_list->setSpacing(2);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; padding: 0 8px; outline: 0; }"
                       "QListWidget::item { padding: 5px 6px; border-radius: 6px; color: palette(window-text); }"
                       "QListWidget::item:selected { background: palette(highlight); "
                       "color: palette(highlighted-text); }"));
    for (const AppModel::Section section : AppModel::allSections()) {
        // The section itself is stored in the item, so refreshSymbols finds each row's icon
        // without depending on row order.
        auto *item = new QListWidgetItem(AppModel::rawValue(section), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(section));
    }
    refreshSymbols();
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is bounds-checked because currentRowChanged reports -1 when there is no current
        // row.
        if (row >= 0 && row < AppModel::allSections().size())
            m_model.setSection(AppModel::allSections().at(row));
    });
    // A click beside the rows (or Ctrl+click on the chosen one) must not
    // leave the list without a selection.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // Selecting the model's section again restores the highlight without changing the section.
        if (m_list->selectedItems().isEmpty())
            selectSection(m_model.section());
    });
    column->addWidget(m_list, 1);

    m_footer = new StatusFooter(m_model, m_sidebar);
    auto *footerBox = new QVBoxLayout;
    footerBox->setContentsMargins(footerPadding, footerPadding, footerPadding, footerPadding);
    footerBox->setSpacing(8);
    footerBox->addWidget(m_footer);
    m_trayHint = new QLabel(trayHint(), m_sidebar);
    m_trayHint->setObjectName(QStringLiteral("sidebar.trayHint"));
    m_trayHint->setWordWrap(true);
    m_trayHint->setForegroundRole(QPalette::PlaceholderText);
    QFont small = m_trayHint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_trayHint->setFont(small);
    footerBox->addWidget(m_trayHint);
    column->addLayout(footerBox);
    // This sets the initial visibility. showEvent checks again each time the window appears.
    updateTrayHint();
    return m_sidebar;
}

QWidget *MainView::createDetailColumn()
{
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("detailColumn"));
    column->setMinimumWidth(300);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *brandRow = new QWidget(column);
    brandRow->setFixedHeight(brandHeight);
    auto *brandLayout = new QHBoxLayout(brandRow);
    brandLayout->setContentsMargins(detailPadding, 0, detailPadding, 0);
    brandLayout->addWidget(new TitleBarBrand(brandRow));
    stack->addWidget(brandRow);

    m_warningHolder = new QWidget(column);
    auto *warningLayout = new QVBoxLayout(m_warningHolder);
    warningLayout->setContentsMargins(detailPadding, 0, detailPadding, 10);
    m_warning = new PermissionWarning(
        QStringLiteral("Screen Recording is off"), permissionDetail(currentSession()),
        [this] {
            // The warning's action asks for access using the model's default preferences and its
            // permission state.
            ScreenCaptureService::requestScreenRecordingAccess(m_model.prefs().defaults(), m_model.permission());
        },
        m_warningHolder);
    warningLayout->addWidget(m_warning);
    // The warning is hidden while recording is allowed. The screenRecordingAllowedChanged
    // connection keeps it in step.
    m_warningHolder->setVisible(!m_model.screenRecordingAllowed());
    stack->addWidget(m_warningHolder);

    m_detail = new QStackedWidget(column);
    m_detail->setObjectName(QStringLiteral("detail"));
    // Pages are added in allSections() order, so the stack index of each page equals its sidebar
    // row.
    for (const AppModel::Section section : AppModel::allSections()) {
        switch (section) {
        case AppModel::Section::Captures:
            m_detail->addWidget(new CapturesView(m_model, m_detail));
            break;
        case AppModel::Section::Settings:
            m_detail->addWidget(new SettingsView(m_model, m_detail));
            break;
        case AppModel::Section::Support:
            m_detail->addWidget(new SupportView(m_model, m_detail));
            break;
        case AppModel::Section::About:
            m_detail->addWidget(new AboutView(m_model, m_detail));
            break;
        }
    }
    stack->addWidget(m_detail, 1);
    return column;
}

void MainView::selectSection(AppModel::Section section)
{
    const int row = int(AppModel::allSections().indexOf(section));
    // Re-selecting the same row with ClearAndSelect is skipped unless the selection is empty,
    // which avoids a redundant round trip through the list's signals.
    if (m_list->currentRow() != row || m_list->selectedItems().isEmpty()) {
        m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    // The page index equals the row, because the stack was filled in the same section order.
    m_detail->setCurrentIndex(row);
}

void MainView::updateTrayHint()
{
    m_trayHint->setVisible(!QSystemTrayIcon::isSystemTrayAvailable());
}

void MainView::refreshSymbols()
{
    const QColor color = palette().color(QPalette::WindowText);
    const QColor selected = palette().color(QPalette::HighlightedText);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        item->setIcon(SectionSymbols::icon(item->data(Qt::UserRole).value<AppModel::Section>(), color, selected));
    }
}

void MainView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // refreshSymbols reads m_list, so palette changes are ignored until the sidebar exists.
    if (event->type() == QEvent::PaletteChange && m_list)
        refreshSymbols();
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTrayHint();
    // A request made while the window was closed opens the sheet once the
    // window is back.
    if (m_model.showRating())
        QTimer::singleShot(0, this, &MainView::updateRatingSheet);
}

void MainView::updateRatingSheet()
{
    // Once the model no longer asks for a rating, an open sheet is closed.
    if (!m_model.showRating()) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    // While the view is hidden, no sheet opens and the request stays pending for showEvent.
    if (!m_sheet && isVisible())
        openRatingSheet();
}

void MainView::openRatingSheet()
{
    // The sheet is window-modal and deletes itself on close, and m_sheet keeps the pointer for
    // later checks.
    auto *sheet = new QDialog(window(), Qt::Sheet);
    sheet->setObjectName(QStringLiteral("ratingSheet"));
    sheet->setWindowTitle(QStringLiteral("Rate Tacklet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new RateView(m_model, sheet);
    layout->addWidget(form);
    // Dismissing from the form accepts the dialog, which emits finished like any other close.
    connect(form, &RateView::dismissRequested, sheet, &QDialog::accept);
    // However the sheet goes away, the request is over.
    connect(sheet, &QDialog::finished, this, [this] { m_model.setShowRating(false); });
    m_sheet = sheet;
    sheet->open();
}
