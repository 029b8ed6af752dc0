pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import Tavrin

// The application's theme: the palette of the desktop's colour scheme (light or dark, from the seed #5D6FE6; the
// embedding code makes it follow the desktop) and Inter type.
ThemePalette {
    readonly property color seed: colors.seed
    readonly property color accent: colors.accent
    readonly property color onAccent: colors.onAccent
    readonly property color pageBackground: colors.pageBackground
    readonly property color surface: colors.surface
    readonly property color ownLine: colors.ownLine
    readonly property color border: colors.border
    readonly property color divider: colors.divider
    readonly property color field: colors.field
    readonly property color text: colors.text
    readonly property color secondaryText: colors.secondaryText
    readonly property string fontFamily: "Inter"
}
