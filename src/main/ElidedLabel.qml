pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// One line of text, cut where `elide` says when it does not fit; hovering a cut text shows all of it in a tool tip.
Label {
    id: label

    maximumLineCount: 1

    HoverHandler {
        id: hover
    }

    ToolTip {
        objectName: label.objectName + "ToolTip"
        text: label.text
        visible: hover.hovered && label.truncated
    }
}
