/*
 * Sizes and places the window when it opens, and keeps its geometry in the preference store, where
 * `save` writes the bytes that a later `restore` reads.
 */
#include "main/window_placement.h"

#include "platform/preference_store.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString geometryKey = u"window_geometry"_s;

} // namespace

QSize WindowPlacement::firstSize(const QSize &available)
{
    // A free area of 1366x768 leaves room for 1229x691, so 480x800 becomes 480x691. The minimum is
    // applied last and wins even over a smaller room.
    const QSize room = available * 0.9;
    return preferredSize.boundedTo(room).expandedTo(minimumSize);
}

void WindowPlacement::restore(QWidget &window) const
{
    window.setMinimumSize(minimumSize);
    const std::optional<QVariant> saved = _preferences.value(geometryKey);
    if (saved && window.restoreGeometry(saved->toByteArray()))
        return;
    const QRect available = window.screen()->availableGeometry();
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, firstSize(available.size()), available));
}

void WindowPlacement::save(const QWidget &window)
{
    _preferences.setValue(geometryKey, window.saveGeometry());
}
