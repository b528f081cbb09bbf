#pragma once

#include "library/CaptureItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <optional>

class LibraryViewModel;

// The library as a list model for the thumbnail grid, newest first. Follows
// the library live: a new or deleted capture becomes a row inserted or
// removed, so the grid keeps its place while the library changes.
class LibraryGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { CaptureIdRole = Qt::UserRole + 1 };

    explicit LibraryGridModel(LibraryViewModel &library, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const CaptureItem *item(int row) const;
    const CaptureItem *item(const QModelIndex &index) const { return item(index.row()); }
    // The row of a capture, if it is listed.
    std::optional<int> row(const QUuid &id) const;
    const QList<CaptureItem> &items() const { return m_items; }

private:
    void follow();
    void reindex();

    QPointer<LibraryViewModel> m_library;
    QList<CaptureItem> m_items;
    QHash<QUuid, int> m_rows;
};
