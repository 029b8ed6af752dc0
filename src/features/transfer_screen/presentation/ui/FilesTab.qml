pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// Every file sent or received over the link, oldest first, each with its state and a save button.
ListView {
    id: files

    required property TransferScreenState screenState

    objectName: "fileList"
    clip: true
    model: screenState.files

    delegate: ItemDelegate {
        id: row

        required property int index
        required property string name
        required property string subtitle
        required property string pictureKind
        required property url fileUrl

        objectName: "fileRow_" + index
        width: ListView.view.width
        leftPadding: 16
        rightPadding: 8
        onClicked: files.screenState.open(index)

        contentItem: RowLayout {
            spacing: 16

            Item {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48

                Image {
                    objectName: "thumbnail"
                    visible: row.pictureKind === "thumbnail"
                    anchors.fill: parent
                    source: visible ? row.fileUrl : ""
                    sourceSize.width: 96
                    sourceSize.height: 96
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    clip: true
                }

                Icon {
                    objectName: "fileIcon"
                    visible: row.pictureKind !== "thumbnail"
                    anchors.centerIn: parent
                    size: 32
                    name: visible ? row.pictureKind : "document"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: row.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 16
                }

                Label {
                    objectName: "subtitle"
                    text: row.subtitle
                    color: Theme.secondaryText
                }
            }

            ToolButton {
                objectName: "saveButton"
                icon.source: "qrc:/qt/qml/Tavrin/assets/icons/download.svg"
                onClicked: files.screenState.download(row.index)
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
