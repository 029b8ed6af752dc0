pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The message field with the attach and send buttons, which work only while the link is open. The field's text lives
// in the controller.
Pane {
    id: bar

    required property TransferScreenState screenState

    objectName: "inputBar"
    padding: 8
    background: Rectangle {
        color: Theme.surface

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }

    RowLayout {
        anchors.fill: parent

        TextField {
            objectName: "messageField"
            Layout.fillWidth: true
            placeholderText: "Type a message"
            text: bar.screenState.inputText
            leftPadding: 16
            rightPadding: 16
            background: Rectangle {
                implicitHeight: 44
                radius: 22
                color: Theme.field
            }
            onTextEdited: bar.screenState.inputText = text
            onAccepted: bar.screenState.sendText()
        }

        ToolButton {
            objectName: "attachButton"
            enabled: bar.screenState.isLinked
            icon.source: "qrc:/qt/qml/Tavrin/assets/icons/attach.svg"
            onClicked: bar.screenState.pickFiles()
        }

        ToolButton {
            objectName: "sendButton"
            enabled: bar.screenState.isLinked
            icon.source: "qrc:/qt/qml/Tavrin/assets/icons/send.svg"
            onClicked: bar.screenState.sendText()
        }
    }
}
