#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>

class QQuickItem;

// What a user can see of a Qt Quick scene, found the way a test names it: by objectName or by the text shown.
namespace ShownItems {

// The part of `item` that can be seen, in scene coordinates: empty unless the item and its ancestors are visible
// and not transparent, and some of it lies inside the window and inside every clipping ancestor.
QRectF visibleRect(const QQuickItem *item);

// Every item below `root` (itself included) that can be seen, parents before their children.
QList<QQuickItem *> below(QQuickItem *root);

// The first seen item matching a path of objectNames: "a/b" is an item named b inside an item named a.
QQuickItem *byPath(QQuickItem *root, const QString &path);

// The first seen item whose text property is exactly `text`.
QQuickItem *byText(QQuickItem *root, const QString &text);

// The non-empty text properties of every seen item, in scene order.
QStringList texts(QQuickItem *root);

} // namespace ShownItems
