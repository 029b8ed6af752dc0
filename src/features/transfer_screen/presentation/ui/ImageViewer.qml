pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavrin

// A picture over the screen, fitted, with drag to pan and wheel or pinch to zoom. The close button, Escape or a tap
// outside closes it.
Popup {
    id: viewer

    required property TransferScreenState screenState

    objectName: "imageViewer"
    parent: Overlay.overlay
    // The overlay is outside the page, so the scheme is not inherited from it.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    anchors.centerIn: parent
    width: parent ? parent.width * 0.9 : 0
    height: parent ? parent.height * 0.8 : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: screenState.closeViewer()

    Connections {
        function onViewedImageChanged(): void {
            if (viewer.screenState.isViewingImage)
                viewer.open();
            else
                viewer.close();
        }

        target: viewer.screenState
    }

    Item {
        anchors.fill: parent
        clip: true

        Image {
            id: picture

            objectName: "viewedPicture"
            width: parent.width
            height: parent.height
            fillMode: Image.PreserveAspectFit
            source: viewer.screenState.viewedImage

            DragHandler {}

            PinchHandler {
                minimumScale: 1
                maximumScale: 8
            }

            WheelHandler {
                property: "scale"
                target: picture
            }
        }
    }

    RoundButton {
        objectName: "closeViewerButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        icon.source: "qrc:/qt/qml/Tavrin/assets/icons/close.svg"
        onClicked: viewer.close()
    }
}
