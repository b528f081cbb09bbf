#pragma once

#include "menubar/MenuRowView.h"

#include <QImage>

// A recent capture in the tray menu: its thumbnail on a white card with a
// soft shadow and the red pin head on the middle of its top edge. No text is
// drawn; the title serves the accessibility label.
class ThumbnailMenuView : public MenuRowView
{
    Q_OBJECT

public:
    static constexpr int width = 152;
    static constexpr int height = 90;

    // thumbnailSize is the size the thumbnail is shown at, in points;
    // captureWidth the capture's recorded width in points.
    ThumbnailMenuView(const QString &title, QImage thumbnail, QSize thumbnailSize, double captureWidth,
                      std::function<void()> action, QWidget *parent = nullptr);

    const QImage &thumbnail() const { return m_thumbnail; }
    QSize thumbnailSize() const { return m_thumbnailSize; }
    double captureWidth() const { return m_captureWidth; }

    // Where the thumbnail is drawn in a view of the given height (y down).
    QRectF thumbnailRect() const;
    // The pin head's square: pinDiameter across, centred on the middle of the
    // thumbnail's top edge.
    QRectF pinRect() const;

    QSize sizeHint() const override { return QSize(width, height); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_thumbnail;
    QSize m_thumbnailSize;
    double m_captureWidth;
};
