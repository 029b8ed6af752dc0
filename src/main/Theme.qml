pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick

// The application's light theme: colours from the seed #5D6FE6 on a light grey page, white surfaces, Inter type.
QtObject {
    readonly property color seed: "#5D6FE6"
    readonly property color pageBackground: "#F4F4F6"
    readonly property color surface: "#FFFFFF"
    readonly property color border: "#D8D8DE"
    readonly property color divider: "#E4E4E9"
    readonly property color field: "#ECECF1"
    readonly property color secondaryText: "#6B6E78"
    readonly property string fontFamily: "Inter"
}
