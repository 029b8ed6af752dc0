pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.impl
import Tavrin

// One of the application's monochrome icons, by file name, tinted in the theme's secondary text colour so it reads on
// light and dark pages alike.
Item {
    id: icon

    required property string name
    property int size: 24
    readonly property url source: "qrc:/qt/qml/Tavrin/assets/icons/" + name + ".svg"

    width: size
    height: size

    IconImage {
        anchors.fill: parent
        source: icon.source
        color: Theme.secondaryText
        sourceSize.width: icon.size
        sourceSize.height: icon.size
    }
}
