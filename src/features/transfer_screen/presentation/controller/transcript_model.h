#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The chat transcript for QML, oldest line first. Role "text". Lines are only ever appended.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TextRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QString &line);
    const QStringList &lines() const { return _lines; }

private:
    QStringList _lines;
};
