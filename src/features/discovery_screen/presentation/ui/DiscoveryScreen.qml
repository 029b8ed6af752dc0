pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The first page: logo, title and the peers on the network; a tap on a peer connects to it.
Page {
    id: screen

    required property DiscoveryScreenState screenState

    objectName: "discoveryScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.preferredHeight: 40
        }

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            source: "qrc:/qt/qml/Tavrin/assets/logo.png"
            sourceSize.width: 192
            sourceSize.height: 192
        }

        Label {
            objectName: "title"
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 20
            horizontalAlignment: Text.AlignHCenter
            text: "Tavrin"
            font.pixelSize: 32
            font.weight: 700
        }

        Label {
            objectName: "waitingFilesBanner"
            visible: screen.screenState.waitingFilesText !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            padding: 10
            horizontalAlignment: Text.AlignHCenter
            text: screen.screenState.waitingFilesText
            background: Rectangle {
                color: Theme.surface
                border.color: Theme.border
                radius: 12
            }
        }

        Pane {
            id: connectingBar

            objectName: "connectingBar"
            visible: screen.screenState.connectingText !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            padding: 4
            leftPadding: 16
            background: Rectangle {
                color: Theme.surface
                border.color: Theme.border
                radius: 12
            }

            RowLayout {
                anchors.fill: parent

                BusyIndicator {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    running: connectingBar.visible
                }

                Label {
                    objectName: "connectingText"
                    Layout.fillWidth: true
                    text: screen.screenState.connectingText
                }

                Button {
                    objectName: "cancelConnectingButton"
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: "Cancel"
                    onClicked: screen.screenState.cancelConnecting()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            color: Theme.surface
            border.color: Theme.border
            radius: 16

            Label {
                objectName: "emptyStateText"
                visible: screen.screenState.devices.isEmpty
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "black"
                text: "Откройте приложение на другом устройстве, которое подключено к той же сети WI-FI"
            }

            ListView {
                objectName: "deviceList"
                visible: !screen.screenState.devices.isEmpty
                anchors.fill: parent
                anchors.margins: 1
                topMargin: 8
                bottomMargin: 8
                clip: true
                model: screen.screenState.devices

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property string name
                    required property string subtitle
                    required property string iconKind

                    objectName: "deviceRow_" + index
                    width: ListView.view.width
                    leftPadding: 20
                    rightPadding: 20
                    onClicked: screen.screenState.connectToRow(index)

                    contentItem: RowLayout {
                        spacing: 16

                        Icon {
                            objectName: "typeIcon"
                            name: row.iconKind
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                elide: Text.ElideRight
                                font.pixelSize: 16
                            }

                            Label {
                                objectName: "subtitle"
                                Layout.fillWidth: true
                                text: row.subtitle
                                color: Theme.secondaryText
                            }
                        }
                    }

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: Theme.divider
                    }
                }
            }
        }
    }

    SnackBar {
        queue: screen.screenState.snacks
    }
}
