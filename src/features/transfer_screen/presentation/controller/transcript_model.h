#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The chat transcript for QML, oldest line first. Lines are appended, or all removed at once. Roles: "text" (the whole
// line, for copying and for the full view), "shownText" (what the chat draws: the line's first page, see TextPages) and
// "isCut" (whether the line goes on beyond it).
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TextRole = Qt::UserRole + 1, ShownTextRole, IsCutRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QString &line);
    void clear();
    const QStringList &lines() const { return _lines; }

private:
    QStringList _lines;
};
