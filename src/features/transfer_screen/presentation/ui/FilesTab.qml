pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// Every file sent or received over the link, oldest first, each with where it stands: waiting and moving files show
// their progress and can be cancelled; done files open on a click, and can be shown in their folder or saved again.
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
        required property string details
        required property real progress
        required property bool isMoving
        required property bool canCancel
        required property bool isDone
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

                ElidedLabel {
                    objectName: "name"
                    Layout.fillWidth: true
                    text: row.name
                    // The start and the extension both tell files apart; the middle goes first.
                    elide: Text.ElideMiddle
                    font.pixelSize: 16
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Label {
                        objectName: "subtitle"
                        Layout.alignment: Qt.AlignTop
                        text: row.subtitle
                        color: Theme.secondaryText
                    }

                    // A narrow window breaks the progress onto a second line rather than cutting the time left.
                    Label {
                        objectName: "details"
                        Layout.fillWidth: true
                        text: " · " + row.details
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        color: Theme.secondaryText
                    }
                }

                ProgressBar {
                    objectName: "progressBar"
                    visible: row.isMoving
                    Layout.fillWidth: true
                    value: row.progress
                }
            }

            ToolButton {
                objectName: "cancelButton"
                visible: row.canCancel
                icon.source: "qrc:/qt/qml/Tavrin/assets/icons/close.svg"
                onClicked: files.screenState.cancel(row.index)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Cancel")
            }

            ToolButton {
                objectName: "showInFolderButton"
                visible: row.isDone
                icon.source: "qrc:/qt/qml/Tavrin/assets/icons/folder.svg"
                onClicked: files.screenState.showInFolder(row.index)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show in folder")
            }

            ToolButton {
                objectName: "saveButton"
                visible: row.isDone
                icon.source: "qrc:/qt/qml/Tavrin/assets/icons/download.svg"
                onClicked: files.screenState.download(row.index)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Save a copy")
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
