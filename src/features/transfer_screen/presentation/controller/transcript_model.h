#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QStringList>

#include <functional>

// The chat transcript for QML, oldest line first. Lines are appended, or all removed at once. Roles: "text" (the whole
// line, for copying and for the full view), "shownText" (what the chat draws: the line's first page, see TextPages),
// "isCut" (whether the line goes on beyond it), "linkedText" (the shown page as rich text whose web and mail addresses
// are links; empty when it has none), "isOwn" (a line this side sent), "time" (when the line was added, as the
// locale writes a short time) and "isPending" (an own text queued behind a file, not yet on the link) and "isUnderWay"
// (the line of a file still moving, which tells its end later). A line may be rewritten in place: a file's line follows
// its progress.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        ShownTextRole,
        IsCutRole,
        LinkedTextRole,
        IsOwnRole,
        TimeRole,
        IsPendingRole,
        IsUnderWayRole
    };

    explicit TranscriptModel(std::function<QDateTime()> clock = &QDateTime::currentDateTime, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `time` invalid: now, by the model's clock.
    void append(const QString &line, bool isOwn = false, const QDateTime &time = {}, bool isUnderWay = false);
    // Rewrites line `row`, keeping who wrote it and when.
    void replace(int row, const QString &line);
    void setPending(int row, bool isPending);
    void setUnderWay(int row, bool isUnderWay);
    // When the line in `row` was added.
    QDateTime timeAt(int row) const { return _stamps.at(row).time; }
    void clear();
    const QStringList &lines() const { return _lines; }

private:
    struct Stamp {
        bool isOwn;
        QDateTime time;
        bool isPending = false;
        bool isUnderWay = false;
    };

    std::function<QDateTime()> _clock;
    QStringList _lines;
    QList<Stamp> _stamps;
};
