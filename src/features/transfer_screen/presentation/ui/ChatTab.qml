pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The transcript, one bordered item per line, oldest first. Appends keep the scroll position. A long line shows its
// first page and a button that opens the whole line in a viewer; the copy button always copies the whole line.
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
        required property string shownText
        required property bool isCut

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

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0

                LineText {
                    objectName: "line_" + item.index
                    Layout.fillWidth: true
                    text: item.shownText
                }

                Button {
                    objectName: "showMoreButton_" + item.index
                    visible: item.isCut
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: qsTr("Show more")
                    onClicked: fullLine.pages.show(item.text)
                }
            }

            ToolButton {
                objectName: "copyButton_" + item.index
                Layout.alignment: Qt.AlignTop
                icon.source: "qrc:/qt/qml/Tavrin/assets/icons/copy.svg"
                onClicked: chat.screenState.copyLine(item.index)
            }
        }
    }

    LineViewer {
        id: fullLine
    }
}
