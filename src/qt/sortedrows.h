#ifndef TOVALINT_QT_SORTEDROWS_H
#define TOVALINT_QT_SORTEDROWS_H

#include <QList>
#include <QModelIndex>

#include <algorithm>
#include <utility>

// The rows that hold one key in a model's cache kept sorted by that key, found by bisection: the indexes
// [first, second), an empty range at the place the key would go when no row holds it. rowBelowKey(row, key) and
// keyBelowRow(key, row) compare as the sort did.
template <typename Row, typename Key, typename RowBelowKey, typename KeyBelowRow>
std::pair<int, int> RowsWithKey(const QList<Row>& rows, const Key& key, RowBelowKey rowBelowKey,
                                KeyBelowRow keyBelowRow) {
    const auto lower = std::lower_bound(rows.begin(), rows.end(), key, rowBelowKey);
    const auto upper = std::upper_bound(lower, rows.end(), key, keyBelowRow);
    return {int(lower - rows.begin()), int(upper - rows.begin())};
}

// Removes the rows [first, last) of a model's cache, announced to the model's views as one removal. A model whose
// cache calls it names it a friend, for the announcements are the model's own.
template <typename Model, typename Row> void RemoveCachedRows(Model& model, QList<Row>& rows, int first, int last) {
    model.beginRemoveRows(QModelIndex(), first, last - 1);
    rows.erase(rows.begin() + first, rows.begin() + last);
    model.endRemoveRows();
}

#endif
