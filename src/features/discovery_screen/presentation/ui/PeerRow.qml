pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// One peer in a list: its type icon, its name and, beneath, where it is; a thin line below it.
ItemDelegate {
    id: row

    required property int index
    required property string name
    required property string subtitle
    required property string iconKind

    leftPadding: 20
    rightPadding: 20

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
                elide: Text.ElideRight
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
