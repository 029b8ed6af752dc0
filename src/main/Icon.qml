pragma ComponentBehavior: Bound
import QtQuick

// One of the application's monochrome icons, by file name.
Image {
    required property string name
    property int size: 24

    source: "qrc:/qt/qml/Tavrin/assets/icons/" + name + ".svg"
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
}
