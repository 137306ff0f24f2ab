#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <numeric>
#include <utility>

// Brings a list model's rows to a new list one row at a time, so a view keeps its place and repaints only what
// changed. Rows are paired by key:
// - rows whose key is gone are removed, each contiguous run at once (from the end, so earlier rows keep their
//   numbers);
// - kept rows that changed order are moved: those that already stand in the new order (a longest increasing run
//   of their new positions) stay, every other one moves once, to just after the row that precedes it in the new
//   list;
// - new rows are inserted, each contiguous run at once;
// - a kept row whose value changed gets one dataChanged naming the roles that differ.
// Never a reset: a reload that keeps most rows keeps the view's rows, scroll position and selection.
//
// When more than half the kept rows would move, the list was re-sorted rather than a few rows changing place: the
// moves are replaced by one layout change that carries the persistent indexes over. Each move shifts the list and
// updates the view, so a few thousand of them would cost far more than one pass.
//
// A key met again in the same list pairs with the same occurrence in the other list (the first with the first,
// and so on).
//
// The row signals are protected members of the model, so a model that uses this declares
// `friend struct KeyedRowsSync;`.
struct KeyedRowsSync {
    // Brings `rows` (the model's storage, size rowCount()) to `next`. `keyOf(row)` gives a row's key;
    // `changedRoles(before, after)` the roles whose values differ between two unequal rows of the same key (none:
    // the row is stored without a signal).
    template<typename Model, typename Row, typename KeyOf, typename ChangedRoles>
    static void apply(Model &model, QList<Row> &rows, QList<Row> next, KeyOf keyOf, ChangedRoles changedRoles);

    // The roles of `roles` whose values differ between two rows, in ascending order (the same change gives the
    // same signal); `valueOf(row, role)` is the model's data.
    template<typename Row, typename ValueOf>
    static QList<int> differingRoles(const QList<int> &roles, const Row &before, const Row &after, ValueOf valueOf)
    {
        QList<int> differing;
        for (const int role : roles) {
            if (valueOf(before, role) != valueOf(after, role)) {
                differing.append(role);
            }
        }
        std::sort(differing.begin(), differing.end());
        return differing;
    }

private:
    // A key and its occurrence in its list.
    using Key = std::pair<QString, int>;

    template<typename Row, typename KeyOf>
    static QList<Key> _keys(const QList<Row> &rows, KeyOf &keyOf)
    {
        QList<Key> keys;
        keys.reserve(rows.size());
        QHash<QString, int> seen;
        seen.reserve(rows.size());
        for (const Row &row : rows) {
            QString key = keyOf(row);
            const int occurrence = seen[key]++;
            keys.append({std::move(key), occurrence});
        }
        return keys;
    }

    // Which of `values` (all different) form one longest increasing subsequence.
    static QList<bool> _longestIncreasing(const QList<qsizetype> &values)
    {
        QList<qsizetype> tails; // tails[l]: the index of the smallest last value of an increasing run of l + 1
        QList<qsizetype> previous(values.size(), -1);
        for (qsizetype at = 0; at < values.size(); ++at) {
            const auto place =
                std::lower_bound(tails.begin(), tails.end(), values.at(at),
                                 [&values](qsizetype index, qsizetype value) { return values.at(index) < value; });
            if (place != tails.begin()) {
                previous[at] = *(place - 1);
            }
            if (place == tails.end()) {
                tails.append(at);
            } else {
                *place = at;
            }
        }
        QList<bool> inRun(values.size(), false);
        for (qsizetype at = tails.isEmpty() ? -1 : tails.last(); at >= 0; at = previous.at(at)) {
            inRun[at] = true;
        }
        return inRun;
    }

    // Puts `rows` (whose entry i belongs at new position target[i]) in target order.
    template<typename Model, typename Row>
    static void _reorder(Model &model, QList<Row> &rows, const QList<qsizetype> &target)
    {
        const qsizetype count = rows.size();
        const QList<bool> stays = _longestIncreasing(target);
        const qsizetype moving = std::count(stays.begin(), stays.end(), false);
        if (moving == 0) {
            return;
        }
        // The entries (by their position now) in the order they end in.
        QList<qsizetype> byTarget(count);
        std::iota(byTarget.begin(), byTarget.end(), 0);
        std::sort(byTarget.begin(), byTarget.end(),
                  [&target](qsizetype a, qsizetype b) { return target.at(a) < target.at(b); });

        if (moving * 2 > count) {
            Q_EMIT model.layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            QList<Row> sorted;
            sorted.reserve(count);
            QList<int> rowOf(count);
            for (qsizetype to = 0; to < count; ++to) {
                sorted.append(std::move(rows[byTarget.at(to)]));
                rowOf[byTarget.at(to)] = static_cast<int>(to);
            }
            rows = std::move(sorted);
            const QModelIndexList before = model.persistentIndexList();
            QModelIndexList after;
            after.reserve(before.size());
            for (const QModelIndex &index : before) {
                after.append(model.index(rowOf.at(index.row()), index.column()));
            }
            model.changePersistentIndexList(before, after);
            Q_EMIT model.layoutChanged({}, QAbstractItemModel::VerticalSortHint);
            return;
        }

        // Where each entry stands now, and which entry stands at each row; both follow every move.
        QList<qsizetype> positionOf(count);
        std::iota(positionOf.begin(), positionOf.end(), 0);
        QList<qsizetype> entryAt = positionOf;
        for (qsizetype step = 0; step < count; ++step) {
            const qsizetype entry = byTarget.at(step);
            if (stays.at(entry)) {
                continue;
            }
            const qsizetype from = positionOf.at(entry);
            // beginMoveRows counts the destination before the move: the row after the new predecessor.
            const qsizetype destination = step == 0 ? 0 : positionOf.at(byTarget.at(step - 1)) + 1;
            if (from == destination) {
                continue;
            }
            const qsizetype to = from < destination ? destination - 1 : destination;
            [[maybe_unused]] const bool valid =
                model.beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(),
                                    static_cast<int>(destination));
            Q_ASSERT(valid);
            rows.move(from, to);
            entryAt.move(from, to);
            for (qsizetype at = std::min(from, to); at <= std::max(from, to); ++at) {
                positionOf[entryAt.at(at)] = at;
            }
            model.endMoveRows();
        }
    }
};

template<typename Model, typename Row, typename KeyOf, typename ChangedRoles>
void KeyedRowsSync::apply(Model &model, QList<Row> &rows, QList<Row> next, KeyOf keyOf, ChangedRoles changedRoles)
{
    const QList<Key> oldKeys = _keys(rows, keyOf);
    const QList<Key> newKeys = _keys(next, keyOf);
    QHash<Key, qsizetype> newPosition;
    newPosition.reserve(next.size());
    for (qsizetype at = 0; at < newKeys.size(); ++at) {
        newPosition.insert(newKeys.at(at), at);
    }

    // The new position of every kept row, in the old order; and which new rows have no old one.
    QList<qsizetype> target;
    target.reserve(rows.size());
    QList<bool> isNew(next.size(), true);
    for (const Key &key : oldKeys) {
        const auto found = newPosition.constFind(key);
        if (found != newPosition.constEnd()) {
            target.append(found.value());
            isNew[found.value()] = false;
        }
    }

    for (qsizetype end = rows.size(); end > 0;) {
        if (newPosition.contains(oldKeys.at(end - 1))) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !newPosition.contains(oldKeys.at(first - 1))) {
            --first;
        }
        model.beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(end - 1));
        rows.remove(first, end - first);
        model.endRemoveRows();
        end = first;
    }

    _reorder(model, rows, target);

    // The rows before `at` are now those of the new list; each run of new rows goes in where it belongs.
    for (qsizetype at = 0; at < next.size();) {
        if (!isNew.at(at)) {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        while (end < next.size() && isNew.at(end)) {
            ++end;
        }
        model.beginInsertRows(QModelIndex(), static_cast<int>(at), static_cast<int>(end - 1));
        // The tail shifts once for the whole run (QList has no range insert): room first, then the rows.
        rows.insert(at, end - at, next.at(at));
        for (qsizetype from = at + 1; from < end; ++from) {
            rows[from] = std::move(next[from]);
        }
        model.endInsertRows();
        at = end;
    }

    for (qsizetype at = 0; at < next.size(); ++at) {
        if (isNew.at(at) || rows.at(at) == next.at(at)) {
            continue;
        }
        const QList<int> roles = changedRoles(rows.at(at), next.at(at));
        rows[at] = std::move(next[at]);
        if (!roles.isEmpty()) {
            const QModelIndex index = model.index(static_cast<int>(at), 0);
            Q_EMIT model.dataChanged(index, index, roles);
        }
    }
}
