pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The transcript, one bordered item per line, oldest first. Appends keep the scroll position.
ListView {
    id: chat

    required property TransferScreenState screenState

    objectName: "chatList"
    clip: true
    spacing: 8
    topMargin: 12
    bottomMargin: 12
    model: screenState.messages

    delegate: Rectangle {
        id: item

        required property int index
        required property string text

        x: 12
        width: ListView.view.width - 24
        height: line.implicitHeight + 16
        radius: 8
        color: Theme.surface
        border.color: Theme.border

        RowLayout {
            id: line

            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 12

            TextEdit {
                objectName: "line_" + item.index
                Layout.fillWidth: true
                text: item.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }

            ToolButton {
                objectName: "copyButton_" + item.index
                Layout.alignment: Qt.AlignTop
                icon.source: "qrc:/qt/qml/Tavrin/assets/icons/copy.svg"
                onClicked: chat.screenState.copyLine(item.index)
            }
        }
    }
}
