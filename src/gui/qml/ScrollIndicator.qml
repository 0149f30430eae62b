// A slim scroll bar that shows where a list or text stands; shown only when it scrolls.
import QtQuick

Rectangle {
    required property Flickable flickable
    readonly property real ratio: flickable.height / Math.max(1, flickable.contentHeight)

    visible: flickable.visible && ratio < 1
    anchors.right: flickable.right
    anchors.rightMargin: -4
    y: flickable.y + Math.min(flickable.visibleArea.yPosition * flickable.height, flickable.height - height)
    width: 3
    height: Math.max(16, flickable.visibleArea.heightRatio * flickable.height)
    radius: 1.5
    color: Qt.rgba(0.5, 0.5, 0.5, 0.45)
}
