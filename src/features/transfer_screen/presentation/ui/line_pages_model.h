#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The whole of one transcript line, for the view that opens when the user asks to see more of a long one: its pages
// (role "page"), so the view lays out only the pages it shows. Empty while no line is shown.
class LinePagesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isShown READ isShown NOTIFY isShownChanged)

public:
    enum Role { PageRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isShown() const { return !_line.isEmpty(); }
    // Cuts `line` into pages; an empty line shows nothing.
    Q_INVOKABLE void show(const QString &line);
    Q_INVOKABLE void close() { show(QString()); }

Q_SIGNALS:
    void isShownChanged();

private:
    QString _line;
    // Where each page starts; a page ends where the next one starts, the last one at the line's end.
    QList<qsizetype> _pageStarts;
};
