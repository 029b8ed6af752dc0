pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// This machine's name for peers, whether peers must be let in by hand, and the peers let in always.
Dialog {
    id: dialog

    required property PeerSettingsState settings

    objectName: "settingsDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 360, 420)
    title: qsTr("Settings")
    standardButtons: Dialog.Close
    onOpened: nameField.text = dialog.settings.deviceName

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            text: qsTr("Device name")
        }

        TextField {
            id: nameField

            objectName: "deviceNameField"
            Layout.fillWidth: true
            placeholderText: qsTr("The model of this computer")
            onEditingFinished: dialog.settings.deviceName = nameField.text
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.secondaryText
            text: qsTr("Peers see a new name from the next start of the app.")
        }

        Switch {
            objectName: "askSwitch"
            Layout.fillWidth: true
            text: qsTr("Ask before a peer connects")
            checked: dialog.settings.askBeforeConnecting
            onToggled: dialog.settings.askBeforeConnecting = checked
        }

        Switch {
            objectName: "notifySwitch"
            Layout.fillWidth: true
            text: qsTr("Notify of texts and files that arrive in the background")
            checked: dialog.settings.notifyArrivals
            onToggled: dialog.settings.notifyArrivals = checked
        }

        Switch {
            objectName: "unreadCountSwitch"
            Layout.fillWidth: true
            text: qsTr("Show the unread count on the status icon")
            checked: dialog.settings.showUnreadCount
            onToggled: dialog.settings.showUnreadCount = checked
        }

        Label {
            text: qsTr("Always accepted")
        }

        Label {
            visible: dialog.settings.alwaysAccepted.length === 0
            color: Theme.secondaryText
            text: qsTr("No peer yet")
        }

        Repeater {
            model: dialog.settings.alwaysAccepted

            delegate: RowLayout {
                id: peerRow

                required property int index
                required property string modelData

                objectName: "alwaysAcceptedRow_" + index
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: peerRow.modelData
                }

                Button {
                    objectName: "forgetButton"
                    flat: true
                    text: qsTr("Forget")
                    onClicked: dialog.settings.forget(peerRow.index)
                }
            }
        }
    }
}
