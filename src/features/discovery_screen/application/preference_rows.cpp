/*
 * Converts between rows and the flat list stored under a key; the width is not stored, so reader
 * and writer must agree on it.
 */
#include "features/discovery_screen/application/preference_rows.h"

#include "platform/preference_store.h"

namespace PreferenceRows {

QList<QStringList> read(const PreferenceStore &store, const QString &key, qsizetype width)
{
    const QStringList flat = store.value(key).value_or(QVariant()).toStringList();
    QList<QStringList> rows;
    // `width` must be positive or the loop cannot advance. Five texts at width 2 give rows at 0
    // and 2; the fifth is dropped.
    for (qsizetype at = 0; at + width <= flat.size(); at += width)
        rows.append(flat.mid(at, width));
    return rows;
}

void write(PreferenceStore &store, const QString &key, const QList<QStringList> &rows)
{
    QStringList flat;
    for (const QStringList &row : rows)
        flat << row;
    store.setValue(key, flat);
}

} // namespace PreferenceRows
