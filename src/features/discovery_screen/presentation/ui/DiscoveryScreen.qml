pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The first page: logo, title and the peers on the network; a tap on a peer connects to it. The settings button
// opens the settings; a peer that opens a link is asked about in the consent prompt.
Page {
    id: screen

    required property DiscoveryScreenState screenState

    objectName: "discoveryScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ToolButton {
        objectName: "settingsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        z: 1
        text: qsTr("Settings")
        onClicked: settingsDialog.open()
    }

    PeerSettingsDialog {
        id: settingsDialog

        settings: screen.screenState.settings
    }

    ConsentPrompt {
        consent: screen.screenState.consent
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
            objectName: "ownAddress"
            visible: screen.screenState.ownAddress !== ""
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryText
            text: qsTr("This computer: %1").arg(screen.screenState.ownAddress)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8

            TextField {
                id: addressField

                objectName: "addressField"
                Layout.fillWidth: true
                placeholderText: qsTr("host:port of a peer")
                onAccepted: screen.screenState.connectToAddress(addressField.text)
            }

            Button {
                objectName: "connectButton"
                text: qsTr("Connect")
                onClicked: screen.screenState.connectToAddress(addressField.text)
            }
        }

        Label {
            objectName: "addressError"
            visible: screen.screenState.addressError !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            wrapMode: Text.Wrap
            color: "#B3261E"
            text: screen.screenState.addressError
        }

        Item {
            Layout.preferredHeight: 12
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
                    text: qsTr("Cancel")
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
                id: emptyStateText

                objectName: "emptyStateText"
                visible: screen.screenState.devices.isEmpty
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.text
                text: qsTr("Open the app on another device connected to the same Wi-Fi network")
            }

            Label {
                objectName: "emptyListHelp"
                visible: emptyStateText.visible && screen.screenState.emptyListHelp !== ""
                anchors.top: emptyStateText.bottom
                anchors.topMargin: 16
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.secondaryText
                text: screen.screenState.emptyListHelp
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

                delegate: PeerRow {
                    id: deviceRow

                    objectName: "deviceRow_" + deviceRow.index
                    width: ListView.view.width
                    onClicked: screen.screenState.connectToRow(deviceRow.index)
                }
            }
        }

        Label {
            objectName: "recentTitle"
            visible: !screen.screenState.recentPeers.isEmpty
            Layout.leftMargin: 20
            text: qsTr("Recent")
            font.weight: 600
        }

        Repeater {
            model: screen.screenState.recentPeers

            delegate: PeerRow {
                id: recentRow

                objectName: "recentRow_" + recentRow.index
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onClicked: screen.screenState.connectToRecent(recentRow.index)
            }
        }

        Item {
            visible: !screen.screenState.recentPeers.isEmpty
            Layout.preferredHeight: 16
        }
    }

    SnackBar {
        queue: screen.screenState.snacks
    }
}
