pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The bar at the bottom of a screen that shows its snack queue's message, with the message's action if it has one.
Rectangle {
    id: bar

    required property SnackQueue queue

    objectName: "snackBar"
    visible: bar.queue.text !== ""
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: 12
    implicitHeight: Math.max(48, content.implicitHeight + 16)
    radius: 4
    color: "#323232"

    RowLayout {
        id: content

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8

        Label {
            objectName: "snackText"
            Layout.fillWidth: true
            color: "white"
            wrapMode: Text.Wrap
            text: bar.queue.text
        }

        Button {
            objectName: "snackAction"
            visible: bar.queue.actionText !== ""
            flat: true
            font.capitalization: Font.MixedCase
            text: bar.queue.actionText
            onClicked: bar.queue.triggerAction()
        }
    }
}
