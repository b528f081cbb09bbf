#pragma once

#include "library/LibraryGridRules.h"
#include "library/ThumbnailPin.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <optional>

class CaptureCoordinator;
class ThumbnailCellDelegate;
class LibraryGridModel;
class LibraryViewModel;
class QMenu;
class ThumbnailCache;

// The library as a scrolling grid of thumbnails, newest first. Only the cells
// in sight are drawn; their thumbnails are decoded in the background and a
// placeholder stands in until one is ready (or while a capture's files have
// not arrived yet).
//
// A click on a cell pins the capture again; dragging a cell drags its PNG file
// out; a right click opens Open, Copy, Save… and Delete. The pin head on each
// cell opens the drop menu when clicked and pulls the capture out of the
// window, pinned, when dragged.
class LibraryGridView : public QListView
{
    Q_OBJECT

public:
    LibraryGridView(CaptureCoordinator &coordinator, LibraryViewModel &library, QWidget *parent = nullptr);
    ~LibraryGridView() override;

    LibraryGridModel *gridModel() const { return m_model; }
    ThumbnailCache *thumbnailCache() const { return m_cache; }
    const LibraryGridRules::GridMetrics &metrics() const { return m_metrics; }

    // Where a row's parts are, in viewport coordinates.
    struct CellGeometry
    {
        QRectF picture;
        bool placeholder = true;
        double pinDiameter = 8;
        QRectF pin;
    };
    CellGeometry cellGeometry(const QModelIndex &index) const;
    // Whether the row's thumbnail is drawn (not the placeholder).
    bool hasPicture(int row) const;

    // The actions of a cell (also reached through its menus).
    void pinAgain(int row);
    void copy(int row);
    void save(int row);
    void deleteNow(int row);
    void deleteAfterConfirmation(int row);
    // Drags the row's PNG out as a file; false (and nothing dragged) when the
    // file cannot be made.
    bool startFileDrag(int row);

    QList<DropMenuItem> pinMenuItems(int row);
    QMenu *contextMenu(int row);

    // The folder thumbnails are read from, as last resolved.
    QString capturesFolder() const { return m_folder; }

Q_SIGNALS:
    // A file drag ended (dropped somewhere or cancelled).
    void fileDragFinished(Qt::DropAction action);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class ThumbnailCellDelegate;
    enum class Press { None, Cell, Pin };

    void updateMetrics();
    std::optional<CaptureItem> itemAt(int row) const;
    bool isRowVisible(int row) const;
    void pictureReady(const QUuid &id);
    void updateCursor(const QPoint &position);
    QPointF pinCentreGlobal(const QModelIndex &index) const;

    CaptureCoordinator &m_coordinator;
    LibraryViewModel &m_library;
    LibraryGridModel *m_model;
    ThumbnailCache *m_cache;
    ThumbnailCellDelegate *m_delegate;
    LibraryGridRules::GridMetrics m_metrics;
    QString m_folder;

    Press m_press = Press::None;
    QPersistentModelIndex m_pressIndex;
    QPoint m_pressPosition;
    ThumbnailPin m_pin;

    // Cells waiting for a thumbnail that failed are looked at again now and
    // then: the file may arrive later from another machine.
    QTimer m_retry;
    bool m_placeholderForMissing = false;
};
