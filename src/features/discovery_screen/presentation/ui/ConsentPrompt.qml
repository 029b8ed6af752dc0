pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// Asks the user whether a peer that opened a link may connect; shown while the consent asks.
Dialog {
    id: prompt

    required property LinkConsent consent

    objectName: "consentPrompt"
    visible: prompt.consent.isAsking
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 360, 400)
    title: qsTr("Incoming connection")

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        Label {
            objectName: "consentQuestion"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: prompt.consent.question
        }

        CheckBox {
            id: always

            objectName: "alwaysAcceptBox"
            visible: prompt.consent.canAlwaysAccept
            text: qsTr("Always accept this peer")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "declineButton"
                text: qsTr("Decline")
                flat: true
                onClicked: prompt.consent.decline()
            }

            Button {
                objectName: "acceptButton"
                text: qsTr("Accept")
                highlighted: true
                onClicked: always.checked ? prompt.consent.acceptAlways() : prompt.consent.accept()
            }
        }
    }
}
