pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavrin

// The conversation with one peer: chat and files tabs over the input bar. Files dropped anywhere on it are sent.
Page {
    id: screen

    required property TransferScreenState screenState

    objectName: "transferScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }

    header: ToolBar {
        Material.background: Theme.surface
        Material.foreground: Theme.text

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true

                ToolButton {
                    objectName: "backButton"
                    icon.source: "qrc:/qt/qml/Tavrin/assets/icons/back.svg"
                    onClicked: screen.screenState.goBack()
                }

                // A long peer name is cut in the header; hovering shows all of it.
                ElidedLabel {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: screen.screenState.title
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    font.weight: 600
                }

                Button {
                    id: clearButton

                    objectName: "clearConversationButton"
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: qsTr("Clear")
                    onClicked: screen.screenState.clearConversation()

                    ToolTip {
                        text: qsTr("Clear conversation")
                        visible: clearButton.hovered
                    }
                }

                // Shows the stored flag; a click asks to flip it, and the switch moves once the new value is stored.
                Switch {
                    id: autoSaveSwitch

                    objectName: "autoSaveSwitch"
                    checkable: false
                    checked: screen.screenState.autoSaveEnabled
                    text: qsTr("Auto-save")
                    onClicked: screen.screenState.toggleAutoSave()

                    ToolTip {
                        objectName: "autoSaveToolTip"
                        text: screen.screenState.autoSaveToolTip
                        visible: autoSaveSwitch.hovered
                    }
                }
            }

            TabBar {
                id: tabs

                objectName: "tabBar"
                Layout.fillWidth: true
                currentIndex: pages.currentIndex

                TabButton {
                    objectName: "chatTabButton"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Chat")
                }

                TabButton {
                    objectName: "filesTabButton"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Files")
                }
            }
        }
    }

    Pane {
        id: linkStateBar

        objectName: "linkStateBar"
        visible: screen.screenState.linkState !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? implicitHeight : 0
        padding: 8
        leftPadding: 16
        background: Rectangle {
            color: Theme.field
        }

        RowLayout {
            anchors.fill: parent

            Label {
                objectName: "linkStateText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: screen.screenState.linkState
            }

            Button {
                objectName: "connectAgainButton"
                visible: screen.screenState.canConnectAgain
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("Connect again")
                onClicked: screen.screenState.connectAgain()
            }

            Button {
                objectName: "cancelConnectingButton"
                visible: screen.screenState.isConnecting
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("Cancel")
                onClicked: screen.screenState.cancelConnecting()
            }
        }
    }

    SwipeView {
        id: pages

        objectName: "pages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: linkStateBar.bottom
        anchors.bottom: parent.bottom
        currentIndex: tabs.currentIndex
        clip: true

        ChatTab {
            screenState: screen.screenState
        }

        FilesTab {
            screenState: screen.screenState
        }
    }

    SnackBar {
        queue: screen.screenState.snacks
    }

    footer: InputBar {
        screenState: screen.screenState
    }

    ImageViewer {
        screenState: screen.screenState
    }

    // Escape reaches the page only once the open viewer has closed on it: a modal popup holds the page's shortcuts.
    Shortcut {
        sequences: ["Esc", "Alt+Left", "Ctrl+W"]
        onActivated: screen.screenState.goBack()
    }

    Shortcut {
        sequence: "Ctrl+O"
        onActivated: screen.screenState.pickFiles()
    }

    // Over the header and the input bar too, so a drop lands wherever the pointer is.
    DropArea {
        id: dropArea

        objectName: "dropArea"
        parent: screen
        anchors.fill: parent
        z: 10
        onEntered: drag => drag.accepted = drag.hasUrls
        onDropped: drop => {
            screen.screenState.sendUrls(drop.urls);
            drop.accept(Qt.CopyAction);
        }

        Rectangle {
            objectName: "dropHint"
            anchors.fill: parent
            anchors.margins: 8
            visible: dropArea.containsDrag
            radius: 12
            color: Theme.pageBackground
            opacity: 0.9
            border.color: Theme.accent
            border.width: 2

            Label {
                anchors.centerIn: parent
                text: qsTr("Drop files to send them")
                font.pixelSize: 20
                color: Theme.accent
            }
        }
    }
}
