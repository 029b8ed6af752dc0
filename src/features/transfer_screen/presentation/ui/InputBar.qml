pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The message field with the attach and send buttons, which work only while the link is open. The field's text lives
// in the controller. Enter sends, Shift+Enter starts a new line; the field grows with its lines up to a few, then
// scrolls.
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

        ScrollView {
            id: fieldScroll

            objectName: "messageScroll"
            Layout.fillWidth: true
            // About five lines of text, then the field scrolls.
            Layout.maximumHeight: 132
            Layout.preferredHeight: field.implicitHeight
            background: Rectangle {
                radius: 22
                color: Theme.field
            }

            TextArea {
                id: field

                objectName: "messageField"
                placeholderText: qsTr("Type a message")
                text: bar.screenState.inputText
                wrapMode: TextEdit.Wrap
                leftPadding: 16
                rightPadding: 16
                topPadding: 12
                bottomPadding: 12
                background: null
                onTextChanged: {
                    if (text !== bar.screenState.inputText)
                        bar.screenState.inputText = text;
                }
                // Copied files are sent; anything else pastes as text.
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Paste))
                        event.accepted = bar.screenState.pasteFiles();
                }
                Keys.onReturnPressed: event => event.accepted = bar.screenState.sendOnEnter(event.modifiers)
                Keys.onEnterPressed: event => event.accepted = bar.screenState.sendOnEnter(event.modifiers)
            }
        }

        ToolButton {
            objectName: "attachButton"
            Layout.alignment: Qt.AlignBottom
            enabled: bar.screenState.isLinked
            icon.source: "qrc:/qt/qml/Tavrin/assets/icons/attach.svg"
            onClicked: bar.screenState.pickFiles()
        }

        ToolButton {
            objectName: "sendButton"
            Layout.alignment: Qt.AlignBottom
            enabled: bar.screenState.isLinked
            icon.source: "qrc:/qt/qml/Tavrin/assets/icons/send.svg"
            onClicked: bar.screenState.sendText()
        }
    }
}
