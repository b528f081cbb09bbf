/*
 * Offers the library's captures to the grid as a flat list model, keeping its own copy of the
 * items and a hash from id to row. On each capturesChanged, follow() asks
 * LibraryGridRules::listChange how the copy differs from the new list. It replays the difference
 * as row removals, insertions and in-place changes, so views keep their persistent indexes, or it
 * resets when the rules ask for that. reindex() has to run after every change to m_items so that
 * row(id) matches. Data gives only an accessible label and the capture id.
 */
#include "LibraryGridModel.h"

#include "library/LibraryGridRules.h"
#include "library/LibraryViewModel.h"
#include "platform/MainThread.h"

#include <algorithm>

LibraryGridModel::LibraryGridModel(LibraryViewModel &library, QObject *parent)
    : QAbstractListModel(parent), m_library(&library), m_items(library.captures())
{
    reindex();
    connect(&library, &LibraryViewModel::capturesChanged, this, &LibraryGridModel::follow);
}

int LibraryGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LibraryGridModel::data(const QModelIndex &index, int role) const
{
    const CaptureItem *record = item(index);
    if (!record)
        return {};
    switch (role) {
    case Qt::AccessibleTextRole:
        return LibraryGridRules::accessibleLabel(record->date);
    case CaptureIdRole:
        return record->id;
    default:
        return {};
    }
}

Qt::ItemFlags LibraryGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

const CaptureItem *LibraryGridModel::item(int row) const
{
    // Out-of-range rows, negative ones included, give nullptr instead of asserting.
    if (row < 0 || row >= m_items.size())
        return nullptr;
    return &m_items[row];
}

std::optional<int> LibraryGridModel::row(const QUuid &id) const
{
    const auto found = m_rows.constFind(id);
    if (found == m_rows.cend())
        return std::nullopt;
    return *found;
}

void LibraryGridModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_items.size());
    // With duplicate ids, insert overwrites, so the id maps to its last row.
    for (int row = 0; row < m_items.size(); ++row)
        m_rows.insert(m_items[row].id, row);
}

void LibraryGridModel::follow()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Nothing is followed once the library pointer is null.
    if (!m_library)
        return;
    const QList<CaptureItem> &after = m_library->captures();
    // The removed rows count in the old list; inserted and changed rows count in the new one, as
    // the loops below use them.
    const LibraryGridRules::ListChange change = LibraryGridRules::listChange(m_items, after);
    using Kind = LibraryGridRules::ListChange::Kind;
    if (change.kind == Kind::None)
        return;
    if (change.kind == Kind::Reset) {
        beginResetModel();
        m_items = after;
        reindex();
        endResetModel();
        return;
    }
    // Removals from the bottom up, in runs of neighbouring rows.
    for (qsizetype i = change.removed.size() - 1; i >= 0;) {
        const qsizetype last = change.removed[i];
        qsizetype first = last;
        while (i > 0 && change.removed[i - 1] == first - 1)
            first = change.removed[--i];
        --i;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        m_items.remove(first, last - first + 1);
        endRemoveRows();
    }
    // Insertions from the top down, so each row number is already its final one.
    for (qsizetype i = 0; i < change.inserted.size();) {
        const qsizetype first = change.inserted[i];
        qsizetype last = first;
        // Example: inserted {0,1,4} gives the runs [0,1] and [4,4], each copied from the new list.
        while (i + 1 < change.inserted.size() && change.inserted[i + 1] == last + 1)
            last = change.inserted[++i];
        ++i;
        beginInsertRows(QModelIndex(), int(first), int(last));
        for (qsizetype row = first; row <= last; ++row)
            m_items.insert(row, after[row]);
        endInsertRows();
    }
    // Each changed row takes the new record and announces itself separately, without being moved.
    for (const qsizetype row : change.changed) {
        m_items[row] = after[row];
        Q_EMIT dataChanged(index(int(row)), index(int(row)));
    }
    // The whole index is rebuilt, because removals and insertions shift the rows after them.
    reindex();
}
