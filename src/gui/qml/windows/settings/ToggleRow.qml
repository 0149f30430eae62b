import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A switch bound to a Boolean setting; its label wraps.
CheckBox {
    id: box

    property string key
    property string label
    // Reads the state to show; writes the new one. Default: the setting `key`.
    property var read: function () { return settings.toggle(box.key) }
    property var write: function (on) { settings.setToggle(box.key, on) }

    Layout.fillWidth: true
    // The box lines up with the labels of the other rows.
    leftPadding: 0
    text: label
    Accessible.name: label
    checked: settings.revision, read()
    onToggled: {
        write(checked)
        // Show what the setting holds now (a refused change flips back).
        checked = Qt.binding(function () { return settings.revision, box.read() })
    }

    contentItem: Label {
        objectName: "rowText"
        leftPadding: box.indicator && !box.mirrored ? box.indicator.width + box.spacing : 0
        rightPadding: box.indicator && box.mirrored ? box.indicator.width + box.spacing : 0
        text: box.text
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
