/*
 * Shows the capture library as a wrapping, non-selecting grid of thumbnails with pins, and turns
 * presses on it into actions. LibraryGridModel supplies the rows, and ThumbnailCache loads
 * pictures only for rows that are visible. ThumbnailCellDelegate paints each cell from
 * cellGeometry, which the hit tests also use, so painting and pointer handling agree on positions.
 * A left press on a pin hands the gesture to m_pin, for carrying or its menu; a press elsewhere in
 * the cell becomes a click that pins the capture again or, once moved far enough, a file drag.
 * Menu actions look their capture up again by id when they run.
 */
#include "LibraryGridView.h"

#include "capture/CaptureCoordinator.h"
#include "library/CaptureDragOut.h"
#include "library/CaptureStore.h"
#include "library/LibraryCaptureActions.h"
#include "library/LibraryGridModel.h"
#include "library/LibraryViewModel.h"
#include "library/ThumbnailCache.h"
#include "pins/DropMenu.h"
#include "pins/SoftShadow.h"
#include "pins/Symbols.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QCache>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>
#include <utility>

namespace {

// The stand-in for a thumbnail that is not ready: a faint rounded-off panel
// with the cell's shadows and a small picture symbol in its middle.
QImage placeholderPicture(const QSize &pixels, double deviceScale, const QColor &ink)
{
    // The shadow room in device pixels, rounded up, is added on every side so the shadows drawn
    // around the panel are not clipped.
    const int margin = int(std::ceil(ThumbnailCache::shadowMargin * deviceScale));
    QImage picture(pixels + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(deviceScale);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Back to logical units, since the image carries deviceScale as its pixel ratio.
    const double m = margin / deviceScale;
    const QRectF rect(m, m, pixels.width() / deviceScale, pixels.height() / deviceScale);
    QPainterPath shape;
    shape.addRect(rect);
    drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.20), 5, QPointF(0, 3));
    drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.28), 0.6, QPointF(0, 0));
    // Shadows stay outside: the panel itself is only faintly tinted.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(rect, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor fill = ink;
    fill.setAlphaF(0.15f);
    painter.fillRect(rect, fill);

    // "photo": a framed landscape with a sun.
    QColor symbol = ink;
    symbol.setAlphaF(0.35f);
    // The symbol is at most 22 points and at most half the panel's smaller side; a 100 x 60 panel
    // gives min(22, 30) = 22.
    const double side = std::min(22.0, std::min(rect.width(), rect.height()) * 0.5);
    const QRectF frame(rect.center().x() - side / 2, rect.center().y() - side * 0.4, side, side * 0.8);
    // The stroke grows with the symbol's side but never below 1 point.
    painter.setPen(QPen(symbol, std::max(1.0, side / 14)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, side / 8, side / 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(symbol);
    // Sun at 70% across and 30% down the frame, with a radius of side / 12.
    painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.7, frame.top() + frame.height() * 0.3), side / 12,
                        side / 12);
    // Two peaks, closed back along the base inside the frame.
    QPainterPath hills;
    hills.moveTo(frame.left() + side * 0.12, frame.bottom() - side * 0.1);
    hills.lineTo(frame.left() + side * 0.4, frame.top() + frame.height() * 0.45);
    hills.lineTo(frame.left() + side * 0.6, frame.bottom() - side * 0.25);
    hills.lineTo(frame.left() + side * 0.72, frame.top() + frame.height() * 0.6);
    hills.lineTo(frame.right() - side * 0.12, frame.bottom() - side * 0.1);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.end();
    return picture;
}

QIcon symbolIcon(const QString &symbol, const QWidget *widget)
{
    return Symbols::icon(symbol, widget->palette().color(QPalette::WindowText));
}

} // namespace

// Draws one cell: its thumbnail (or the placeholder) with shadows and the pin
// head on the middle of its top edge. Cells are as wide as the grid's columns.
class ThumbnailCellDelegate : public QStyledItemDelegate
{
public:
    // sizeHint and paint read the view's metrics, model and cache directly, so they always follow
    // the view's current state.
    explicit ThumbnailCellDelegate(LibraryGridView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Every cell gets the same size, matching setUniformItemSizes and setGridSize in the view.
        return m_view->m_metrics.cellSize;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CaptureItem *item = m_view->m_model->item(index);
        if (!item)
            return;
        // The paint device's pixel ratio, or 1 when there is no device.
        const double scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const LibraryGridView::CellGeometry cell = m_view->cellGeometry(index);
        const double margin = ThumbnailCache::shadowMargin;
        const ThumbnailCache::Picture *picture = m_view->m_cache->picture(item->id);

        // This rect is always fitted as a Thumbnail, even while the placeholder shows, so the
        // requested pixel size does not depend on whether the picture has arrived.
        const QRectF thumbnailRect =
            LibraryGridRules::pictureRect(QRectF(QPointF(option.rect.topLeft()) + m_view->m_metrics.boxInCell.topLeft(),
                                                 m_view->m_metrics.boxInCell.size()),
                                          item->width, item->height, LibraryGridRules::Picture::Thumbnail);
        const QSize wanted = (thumbnailRect.size() * scale).toSize();
        // Requests again when there is no picture or the cached pixels differ from the size now
        // wanted, as after a resize or a move to a screen with another scale.
        if (!picture || picture->thumbnailPixels != wanted) {
            m_view->m_cache->request(item->id, m_view->m_folder + u'/' + CaptureStore::thumbnailFileName(item->id),
                                     wanted, scale);
        }
        if (picture) {
            // Cached images include the shadow margin on every side, so the target rect grows by
            // it.
            painter->drawImage(cell.picture.adjusted(-margin, -margin, margin, margin), picture->image);
        } else {
            // A failed load sets the flag that the retry timer checks before repainting.
            if (m_view->m_cache->hasFailed(item->id))
                m_view->m_placeholderForMissing = true;
            const QSize pixels = (cell.picture.size() * scale).toSize();
            // Width in the upper 32 bits and height in the lower, so each pixel size has its own
            // cached placeholder.
            const quint64 key = (quint64(pixels.width()) << 32) | quint64(pixels.height());
            QImage *placeholder = m_placeholders.object(key);
            if (!placeholder) {
                // QCache owns what it holds; at the default cost of 1, up to 128 sizes are kept.
                placeholder = new QImage(placeholderPicture(pixels, scale, option.palette.color(QPalette::WindowText)));
                m_placeholders.insert(key, placeholder);
            }
            // The placeholder also carries the margin, so it is drawn offset up and to the left by
            // it.
            painter->drawImage(cell.picture.topLeft() - QPointF(margin, margin), *placeholder);
        }
        // The pin is drawn last so it lies over the picture's top edge.
        ThumbnailPin::draw(*painter, cell.pin, cell.pinDiameter);
    }

private:
    LibraryGridView *m_view;
    mutable QCache<quint64, QImage> m_placeholders{128};
};

LibraryGridView::LibraryGridView(CaptureCoordinator &coordinator, LibraryViewModel &library, QWidget *parent)
    : QListView(parent)
    , m_coordinator(coordinator)
    , m_library(library)
    , m_model(new LibraryGridModel(library, this))
    , m_cache(new ThumbnailCache(this))
    , m_delegate(new ThumbnailCellDelegate(this))
{
    setObjectName(QStringLiteral("capture.grid"));
    setAccessibleName(QStringLiteral("Captures"));
    // List mode with left-to-right flow and wrapping forms the grid; static movement, uniform
    // sizes and single-pass layout keep the cells fixed.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    // No selection and no built-in drag: the mouse handlers below deal with presses themselves.
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: a bar that came and went would change the column count.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover, false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The side padding less the half spacing each cell already has on its sides, 20 − 6 = 14, so
    // each box's outer edge stays sidePadding from the view's edge.
    setViewportMargins(LibraryGridRules::sidePadding - LibraryGridRules::columnSpacing / 2, 0,
                       LibraryGridRules::sidePadding - LibraryGridRules::columnSpacing / 2,
                       LibraryGridRules::verticalPadding);
    setItemDelegate(m_delegate);
    setModel(m_model);

    // Thumbnail and drag paths are built from this folder, so it is derived again on every
    // capturesChanged.
    m_folder = CaptureStore::capturesFolder(library.build());
    connect(&library, &LibraryViewModel::capturesChanged, this,
            [this] { m_folder = CaptureStore::capturesFolder(m_library.build()); });

    // The cache uses this to ask whether a capture still matters: only a listed row that
    // intersects the viewport.
    m_cache->isWanted = [this](const QUuid &id) {
        const std::optional<int> row = m_model->row(id);
        return row && isRowVisible(*row);
    };
    connect(m_cache, &ThumbnailCache::pictureReady, this, &LibraryGridView::pictureReady);

    // The timer runs all the time but acts only while the view is visible and a failed load has
    // been shown; it refreshes the folder and repaints, and the delegate then requests again.
    m_retry.setInterval(ThumbnailCache::retryAfterMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_placeholderForMissing || !isVisible())
            return;
        m_placeholderForMissing = false;
        m_folder = CaptureStore::capturesFolder(m_library.build());
        viewport()->update();
    });
    m_retry.start();
    // Sets the first metrics and grid size before any resize arrives.
    updateMetrics();
}

LibraryGridView::~LibraryGridView() = default;

void LibraryGridView::updateMetrics()
{
    const LibraryGridRules::GridMetrics metrics = LibraryGridRules::gridMetrics(viewport()->width());
    // An unchanged cell size and column count leave the layout alone.
    if (metrics.cellSize == m_metrics.cellSize && metrics.columns == m_metrics.columns)
        return;
    m_metrics = metrics;
    // The scroll step is a quarter row, at least 20 points: a 130-point row gives 32.
    verticalScrollBar()->setSingleStep(std::max(20, m_metrics.cellSize.height() / 4));
    setGridSize(m_metrics.cellSize);
}

void LibraryGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Runs after the base class so viewport()->width() is already the new width.
    updateMetrics();
}

std::optional<CaptureItem> LibraryGridView::itemAt(int row) const
{
    // Returns a copy of the record, so an action keeps it even if the model changes meanwhile.
    if (const CaptureItem *item = m_model->item(row))
        return *item;
    return std::nullopt;
}

bool LibraryGridView::isRowVisible(int row) const
{
    return visualRect(m_model->index(row)).intersects(viewport()->rect());
}

bool LibraryGridView::hasPicture(int row) const
{
    const CaptureItem *item = m_model->item(row);
    return item && m_cache->picture(item->id);
}

LibraryGridView::CellGeometry LibraryGridView::cellGeometry(const QModelIndex &index) const
{
    CellGeometry cell;
    const CaptureItem *item = m_model->item(index);
    if (!item)
        return cell;
    const QRect rect = visualRect(index);
    const QRectF box(QPointF(rect.topLeft()) + m_metrics.boxInCell.topLeft(), m_metrics.boxInCell.size());
    // Whether a placeholder shows depends on the cache at this moment, and a placeholder may be
    // taller than the fitted thumbnail, so the geometry changes when the picture arrives.
    cell.placeholder = !m_cache->picture(item->id);
    cell.picture = LibraryGridRules::pictureRect(box, item->width, item->height,
                                                 cell.placeholder ? LibraryGridRules::Picture::Placeholder
                                                                  : LibraryGridRules::Picture::Thumbnail);
    // The pin's size follows the width at which the picture is shown.
    cell.pinDiameter = LibraryGridRules::thumbnailPinDiameter(cell.picture.width(), item->width);
    cell.pin = LibraryGridRules::thumbnailPinRect(cell.picture, cell.pinDiameter);
    return cell;
}

void LibraryGridView::pictureReady(const QUuid &id)
{
    // Only rows still listed are repainted; ids no longer in the model are ignored.
    if (const std::optional<int> row = m_model->row(id))
        update(m_model->index(*row));
}

QPointF LibraryGridView::pinCentreGlobal(const QModelIndex &index) const
{
    const QPointF centre = cellGeometry(index).pin.center();
    // Adding the viewport's global origin turns the viewport-local pin centre into screen
    // coordinates.
    return QPointF(viewport()->mapToGlobal(QPoint(0, 0))) + centre;
}

void LibraryGridView::pinAgain(int row)
{
    if (const std::optional<CaptureItem> item = itemAt(row))
        LibraryCaptureActions::pinAgain(m_coordinator, *item);
}

void LibraryGridView::copy(int row)
{
    if (const std::optional<CaptureItem> item = itemAt(row))
        LibraryCaptureActions::copy(*item);
}

void LibraryGridView::save(int row)
{
    if (const std::optional<CaptureItem> item = itemAt(row))
        LibraryCaptureActions::save(*item, window());
}

void LibraryGridView::deleteNow(int row)
{
    if (const std::optional<CaptureItem> item = itemAt(row))
        LibraryCaptureActions::deleteNow(m_coordinator, m_library, *item);
}

void LibraryGridView::deleteAfterConfirmation(int row)
{
    if (const std::optional<CaptureItem> item = itemAt(row))
        LibraryCaptureActions::deleteAfterConfirmation(m_coordinator, m_library, *item, window());
}

namespace {

// Runs an action on a capture by id, once it is still listed: menus act
// after they close, when the list may have changed.
template <typename Action> std::function<void()> onCapture(LibraryGridView *view, const QUuid &id, Action action)
{
    // Held by QPointer so an action that runs after the view is destroyed does nothing.
    QPointer<LibraryGridView> weak(view);
    return [weak, id, action] {
        if (!weak)
            return;
        // The row is looked up when the action runs, since rows may have shifted or the capture
        // been removed since the menu opened.
        if (const std::optional<int> row = weak->gridModel()->row(id))
            action(weak.data(), *row);
    };
}

} // namespace

QList<DropMenuItem> LibraryGridView::pinMenuItems(int row)
{
    const CaptureItem *item = m_model->item(row);
    if (!item)
        return {};
    const QUuid id = item->id;
    // The pin's drop menu; its Delete asks for confirmation, unlike the context menu's Delete.
    return {
        {QStringLiteral("Open"), QStringLiteral("pin"),
         onCapture(this, id, [](LibraryGridView *view, int at) { view->pinAgain(at); })},
        {QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
         onCapture(this, id, [](LibraryGridView *view, int at) { view->copy(at); })},
        {QStringLiteral("Save…"), QStringLiteral("square.and.arrow.down"),
         onCapture(this, id, [](LibraryGridView *view, int at) { view->save(at); })},
        {QStringLiteral("Delete…"), QStringLiteral("trash"),
         onCapture(this, id, [](LibraryGridView *view, int at) { view->deleteAfterConfirmation(at); })},
    };
}

QMenu *LibraryGridView::contextMenu(int row)
{
    const CaptureItem *item = m_model->item(row);
    if (!item)
        return nullptr;
    const QUuid id = item->id;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("capture.context.menu"));
    // The menu deletes itself on close, and as the view's child it also goes with the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString &title, const QString &symbol, std::function<void()> action) {
        QAction *added = menu->addAction(symbolIcon(symbol, this), title);
        // Object names drop dots from the title, so "Save..." gives "capture.context.Save".
        added->setObjectName(QStringLiteral("capture.context.") + QString(title).remove(u'.'));
        // After the menu has gone, like every menu action here.
        connect(added, &QAction::triggered, this, [action] { QTimer::singleShot(0, qApp, action); });
    };
    add(QStringLiteral("Open"), QStringLiteral("rectangle"),
        onCapture(this, id, [](LibraryGridView *view, int at) { view->pinAgain(at); }));
    add(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
        onCapture(this, id, [](LibraryGridView *view, int at) { view->copy(at); }));
    add(QStringLiteral("Save..."), QStringLiteral("square.and.arrow.down"),
        onCapture(this, id, [](LibraryGridView *view, int at) { view->save(at); }));
    menu->addSeparator();
    // This Delete runs at once, without asking.
    add(QStringLiteral("Delete"), QStringLiteral("trash"),
        onCapture(this, id, [](LibraryGridView *view, int at) { view->deleteNow(at); }));
    return menu;
}

bool LibraryGridView::startFileDrag(int row)
{
    // QDrag::exec blocks until the drop completes, and widgets may only be used on the main
    // thread.
    TACKLET_ASSERT_MAIN_THREAD();
    const std::optional<CaptureItem> item = itemAt(row);
    if (!item)
        return false;
    // Without a folder only this user can reach, nothing is dragged.
    const std::optional<QString> folder = CaptureDragOut::folder();
    if (!folder)
        return false;
    // Files left by earlier drags that are older than keepSeconds are removed before each new
    // drag.
    CaptureDragOut::removeOldFiles(*folder, QDateTime::currentDateTime().addSecs(-CaptureDragOut::keepSeconds));
    const std::optional<CaptureDragOut::DragFile> file =
        CaptureDragOut::prepare(*item, m_folder + u'/' + CaptureStore::imageFileName(item->id), *folder);
    if (!file)
        return false;
    // The drag picture is decoded from the thumbnail file at the full thumbnail size, whatever the
    // cache holds.
    const QImage thumbnail =
        ThumbnailCache::decodeThumbnail(m_folder + u'/' + CaptureStore::thumbnailFileName(item->id),
                                        QSize(CaptureStore::thumbnailMaxSide, CaptureStore::thumbnailMaxSide));
    auto *drag = new QDrag(this);
    drag->setMimeData(CaptureDragOut::mimeData(*file));
    const QPixmap picture = CaptureDragOut::picture(thumbnail, devicePixelRatioF());
    drag->setPixmap(picture);
    const QSizeF pictureSize = QSizeF(picture.size()) / picture.devicePixelRatio();
    // The hot spot is the picture's centre in logical points, so the pointer holds the picture by
    // its middle.
    drag->setHotSpot(QPoint(int(pictureSize.width() / 2), int(pictureSize.height() / 2)));
    // Copy is the only action offered and the default; the outcome is reported whatever it was.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    Q_EMIT fileDragFinished(action);
    // true means a drag was run, not that anything was dropped.
    return true;
}

void LibraryGridView::updateCursor(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    bool overPin = false;
    if (index.isValid()) {
        const CellGeometry cell = cellGeometry(index);
        // The square enclosing the circle that hitsThumbnailPin tests, with the same 3-point
        // growth.
        const double grown = cell.pinDiameter / 2 + 3;
        const QRectF square(cell.pin.center() - QPointF(grown, grown), QSizeF(2 * grown, 2 * grown));
        overPin = square.contains(position);
    }
    if (overPin)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void LibraryGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    event->accept();
    // Each left press starts with no gesture; a press outside every cell leaves it at None.
    m_press = Press::None;
    const QPoint position = event->position().toPoint();
    // The pin lies within its cell's room above the picture.
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    const CellGeometry cell = cellGeometry(index);
    // The pin is tested before the cell, so a press on the pin never becomes a click.
    if (LibraryGridRules::hitsThumbnailPin(cell.pin, cell.pinDiameter, event->position())) {
        // The record is copied into the carry closure, so carrying uses it even if its row
        // changes.
        const CaptureItem item = *m_model->item(index);
        m_press = Press::Pin;
        m_pressIndex = index;
        m_pin.diameter = cell.pinDiameter;
        // Built at press time; each item looks its capture up by id when chosen.
        m_pin.items = pinMenuItems(index.row());
        QPointer<LibraryGridView> self(this);
        m_pin.carry = [self, item]() -> FloatingCapturePanel * {
            return self ? LibraryCaptureActions::carry(self->m_coordinator, item) : nullptr;
        };
        // The pin gesture works in global coordinates throughout.
        m_pin.press(event->globalPosition());
        return;
    }
    // Only cell presses move the current index, which Return, Enter and Space act on.
    setCurrentIndex(index);
    m_press = Press::Cell;
    m_pressIndex = index;
    m_pressPosition = position;
}

void LibraryGridView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    switch (m_press) {
    case Press::Pin:
        m_pin.drag(event->globalPosition());
        return;
    case Press::Cell:
        // Manhattan distance compared with the platform's drag distance; crossing it turns the
        // click into a file drag.
        if ((event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            const int row = m_pressIndex.row();
            // Cleared first so the later release is not taken as a click.
            m_press = Press::None;
            // A persistent index turns invalid when its row is removed, so a capture deleted since
            // the press is not dragged.
            if (m_pressIndex.isValid())
                startFileDrag(row);
        }
        return;
    case Press::None:
        // The cursor updates only while no button is held.
        if (event->buttons() == Qt::NoButton)
            updateCursor(event->position().toPoint());
        return;
    }
}

void LibraryGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Reads the gesture and clears it in one step.
    const Press press = std::exchange(m_press, Press::None);
    if (press == Press::Pin) {
        // The pin is released at its cell's current pin centre, or at the pointer when the row is
        // gone.
        const QPointF centre = m_pressIndex.isValid() ? pinCentreGlobal(m_pressIndex) : event->globalPosition();
        m_pin.release(centre);
    } else if (press == Press::Cell && m_pressIndex.isValid() && indexAt(event->position().toPoint()) == m_pressIndex) {
        pinAgain(m_pressIndex.row());
    }
    // Clearing stops the persistent index from following model changes.
    m_pressIndex = QPersistentModelIndex();
    updateCursor(event->position().toPoint());
}

void LibraryGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Each click of a double-click is a click of its own.
    mousePressEvent(event);
}

void LibraryGridView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Return, Enter and Space pin the current capture again; without a current index they go
        // to the list view.
        if (currentIndex().isValid()) {
            pinAgain(currentIndex().row());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void LibraryGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // Any open drop menu is closed before the context menu opens.
    DropMenu::dismissCurrent();
    if (QMenu *menu = contextMenu(index.row()))
        menu->popup(event->globalPos());
    event->accept();
}

bool LibraryGridView::viewportEvent(QEvent *event)
{
    // The open-hand cursor is cleared on leaving only when no gesture is running, so a pin drag
    // keeps it.
    if (event->type() == QEvent::Leave && m_press == Press::None)
        viewport()->unsetCursor();
    return QListView::viewportEvent(event);
}
