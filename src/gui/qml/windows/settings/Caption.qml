import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A note under a control: smaller, quieter, wrapped.
Label {
    Layout.fillWidth: true
    Layout.bottomMargin: 4
    wrapMode: Text.Wrap
    font.pointSize: Math.max(7, Qt.application.font.pointSize - 1)
    opacity: 0.72
}
