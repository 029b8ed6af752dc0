pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavrin

// The whole of one long transcript line over the screen, page after page in a scrolling list, so only the pages in
// view are laid out. A tap outside or Escape closes it.
Popup {
    id: viewer

    readonly property LinePagesModel pages: LinePagesModel {}

    objectName: "lineViewer"
    parent: Overlay.overlay
    // The overlay is outside the page, so the scheme is not inherited from it.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    anchors.centerIn: parent
    width: parent ? parent.width * 0.9 : 0
    height: parent ? parent.height * 0.8 : 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: pages.close()

    Connections {
        function onIsShownChanged(): void {
            if (viewer.pages.isShown)
                viewer.open();
            else
                viewer.close();
        }

        target: viewer.pages
    }

    ListView {
        objectName: "linePages"
        anchors.fill: parent
        clip: true
        model: viewer.pages

        delegate: LineText {
            required property int index
            required property string page

            objectName: "page_" + index
            width: ListView.view.width
            text: page
        }

        ScrollBar.vertical: ScrollBar {}
    }
}
