pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavrin

// A picture over the screen, fitted, with drag to pan and wheel or pinch to zoom. A tap outside closes it.
Popup {
    id: viewer

    required property TransferScreenState screenState

    objectName: "imageViewer"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width * 0.9 : 0
    height: parent ? parent.height * 0.8 : 0
    modal: true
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
}
