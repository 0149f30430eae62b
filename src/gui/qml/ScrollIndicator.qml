// A slim scroll bar along the right edge of a list or text; shown only when it scrolls.
import QtQuick

Rectangle {
    required property Flickable flickable
    readonly property real ratio: flickable.height / Math.max(1, flickable.contentHeight)

    // Drawn over the flickable itself, not its scrolling content.
    parent: flickable
    z: 1
    visible: ratio < 1
    x: flickable.width - width - 1
    y: Math.min(flickable.visibleArea.yPosition * flickable.height, flickable.height - height)
    width: 3
    height: Math.max(16, flickable.visibleArea.heightRatio * flickable.height)
    radius: 1.5
    color: Qt.rgba(0.5, 0.5, 0.5, 0.45)
}
