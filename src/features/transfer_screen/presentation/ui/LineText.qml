pragma ComponentBehavior: Bound
import QtQuick
import Tavrin

// Transcript text as the chat and the line viewer show it: plain, selectable with the pointer, wrapping.
TextEdit {
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: 16
}
