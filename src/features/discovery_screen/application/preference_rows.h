#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class PreferenceStore;

// Rows of texts of one width kept under one preference key as a single flat list of texts, which a settings file
// keeps exactly as written. A short last row (a file edited by hand) is dropped.
namespace PreferenceRows {

QList<QStringList> read(const PreferenceStore &store, const QString &key, qsizetype width);
void write(PreferenceStore &store, const QString &key, const QList<QStringList> &rows);

} // namespace PreferenceRows
