#pragma once

#include <QSize>

class PreferenceStore;
class QWidget;

// Where the window opens: a first size that fits the screen, then the position and size it had when it last closed.
class WindowPlacement {
public:
    // A phone-like column, wide enough for the chat and the header's controls.
    static constexpr QSize preferredSize { 480, 800 };
    static constexpr QSize minimumSize { 360, 480 };

    // The size of a window that opens for the first time on a screen whose free area is `available`: the preferred
    // size, shrunk to at most 90% of the area's height and width (a 1366x768 laptop gets a window that fits with room
    // for the title bar), never below the minimum.
    static QSize firstSize(const QSize &available);

    explicit WindowPlacement(PreferenceStore &preferences)
        : _preferences(preferences)
    { }

    // Gives `window` its minimum size and the geometry it had when it last closed, or, the first time or when that
    // cannot be restored, the first size centred on its screen.
    void restore(QWidget &window) const;
    // Remembers `window`'s geometry for the next run.
    void save(const QWidget &window);

private:
    PreferenceStore &_preferences;
};
