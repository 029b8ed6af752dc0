/*
 * Works out which items of a Qt Quick scene are on view and finds them by name or text. below
 * walks the tree and keeps the items with a non-empty visibleRect; the three lookups build on it,
 * so an item that is clipped away, outside the window or fully transparent is not found. Overlap
 * is not considered: a covered item still counts as shown.
 */
#include "shown_items.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The item's own rectangle in the scene. Not boundingRect(): for text items that is only the painted text.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString textOf(const QQuickItem *item)
{
    const QVariant text = item->property("text");
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}

QQuickItem *firstNamed(const QList<QQuickItem *> &items, QStringView name)
{
    for (QQuickItem *item : items) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

} // namespace

QRectF ShownItems::visibleRect(const QQuickItem *item)
{
    if (!item->isVisible() || !item->window())
        return {};
    const QQuickWindow *window = item->window();
    QRectF rect = sceneRect(item) & QRectF(QPointF(0, 0), window->size());
    // Starts at the item because its own opacity counts, but skips its own clip, which only limits
    // its children.
    for (const QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->opacity() <= 0)
            return {};
        if (ancestor != item && ancestor->clip())
            rect &= sceneRect(ancestor);
    }
    return rect.isEmpty() ? QRectF() : rect;
}

QList<QQuickItem *> ShownItems::below(QQuickItem *root)
{
    QList<QQuickItem *> shown;
    QList<QQuickItem *> pending { root };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible())
            continue; // Nothing inside an invisible item is visible either.
        // An item without a visible area is left out, yet its children are still visited, as they
        // may reach beyond it.
        if (!visibleRect(item).isEmpty())
            shown.append(item);
        const QList<QQuickItem *> children = item->childItems();
        // Children go in front of the remaining items, which gives depth-first order: A with
        // children B and C, then D, comes out as A, B, C, D.
        pending = children + pending;
    }
    return shown;
}

QQuickItem *ShownItems::byPath(QQuickItem *root, const QString &path)
{
    QQuickItem *found = root;
    // For "form/name" this takes the first "form", then searches only below it; a later "form" is
    // not tried.
    for (const QStringView name : QStringView(path).split(u'/')) {
        found = firstNamed(below(found), name);
        if (!found)
            return nullptr;
    }
    return found;
}

QQuickItem *ShownItems::byText(QQuickItem *root, const QString &text)
{
    for (QQuickItem *item : below(root)) {
        if (textOf(item) == text)
            return item;
    }
    return nullptr;
}

QStringList ShownItems::texts(QQuickItem *root)
{
    QStringList found;
    for (const QQuickItem *item : below(root)) {
        const QString text = textOf(item);
        if (!text.isEmpty())
            found.append(text);
    }
    return found;
}
