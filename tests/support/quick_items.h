#pragma once

#include <QQuickItem>

// The item named `objectName` at or below `root`, through the visual tree: a view's delegates are found too, since
// they are child items of the view without being its QObject children.
inline QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}
