pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin

// The transcript, oldest line first: this side's lines on the right, the peer's on the left, each with its time. The
// list follows new lines while the user is at the bottom; scrolled up, a "New messages" marker jumps down. A long line
// shows its first page and a button that opens the whole line in a viewer; the copy button always copies the whole
// line. Web and mail addresses are links that open on the desktop. An own text still queued behind a file is dimmed
// and marked with a clock until it goes out.
Item {
    id: tab

    required property TransferScreenState screenState

    ListView {
        id: chat

        objectName: "chatList"
        // The space above and below the lines is outside the list rather than its top and bottom margins: positioning
        // at the end leaves the bottom margin out, and the list would never count as being at the bottom.
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        clip: true
        spacing: 8
        model: tab.screenState.messages
        onAtYEndChanged: tab.screenState.chatFollower.atEnd = atYEnd

        delegate: Item {
            id: item

            required property int index
            required property string text
            required property string shownText
            required property string linkedText
            required property bool isCut
            required property bool isOwn
            required property string time
            required property bool isPending

            objectName: "lineItem_" + index
            width: ListView.view.width
            height: bubble.height

            Rectangle {
                id: bubble

                objectName: "bubble"
                x: item.isOwn ? item.width - width - 12 : 12
                // A line takes at most four fifths of the width, so the side it sits on shows.
                width: Math.min(item.width * 0.8, line.implicitWidth + 20)
                height: line.implicitHeight + 16
                radius: 8
                color: item.isOwn ? Theme.ownLine : Theme.surface
                border.color: Theme.border
                opacity: item.isPending ? 0.6 : 1

                HoverHandler {
                    id: bubbleHover
                }

                ToolTip {
                    objectName: "pendingToolTip_" + item.index
                    text: qsTr("Waiting to be sent")
                    visible: item.isPending && bubbleHover.hovered
                }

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
                            // Links take the theme's accent, which reads on both schemes; rich text's own blue does not.
                            text: item.linkedText !== "" ? "<style>a { color: " + Theme.accent + "; }</style>"
                                                           + item.linkedText : item.shownText
                            textFormat: item.linkedText !== "" ? TextEdit.RichText : TextEdit.PlainText
                            onLinkActivated: link => tab.screenState.openLink(link)

                            HoverHandler {
                                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                            }
                        }

                        Button {
                            objectName: "showMoreButton_" + item.index
                            visible: item.isCut
                            flat: true
                            font.capitalization: Font.MixedCase
                            text: qsTr("Show more")
                            onClicked: fullLine.pages.show(item.text)
                        }

                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: 4

                            Icon {
                                objectName: "pendingMark_" + item.index
                                visible: item.isPending
                                name: "clock"
                                size: 12
                            }

                            Label {
                                objectName: "time_" + item.index
                                text: item.time
                                color: Theme.secondaryText
                                font.pixelSize: 11
                            }
                        }
                    }

                    ToolButton {
                        objectName: "copyButton_" + item.index
                        Layout.alignment: Qt.AlignTop
                        icon.source: "qrc:/qt/qml/Tavrin/assets/icons/copy.svg"
                        onClicked: tab.screenState.copyLine(item.index)
                    }
                }
            }
        }

        ScrollBar.vertical: ScrollBar {}
    }

    // Follows on the next turn of the event loop, once the list has laid out the new line, so the end is where it is.
    Timer {
        id: follow

        interval: 0
        onTriggered: chat.positionViewAtEnd()
    }

    Connections {
        function onFollowRequested(): void {
            follow.restart();
        }

        target: tab.screenState.chatFollower
    }

    Button {
        objectName: "newMessagesButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        visible: tab.screenState.chatFollower.unseenLines > 0
        highlighted: true
        font.capitalization: Font.MixedCase
        text: qsTr("New messages")
        icon.source: "qrc:/qt/qml/Tavrin/assets/icons/down.svg"
        onClicked: tab.screenState.chatFollower.jumpToEnd()
    }

    LineViewer {
        id: fullLine
    }
}
