import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A stepper bound to a numeric setting: the label states the value; the field takes typed
// numbers, the arrow keys and the buttons step. Anchored rather than a RowLayout, for the reason
// ChoiceRow gives.
Item {
    id: row

    property string key
    property string labelKey
    readonly property var range: settings.numberRange(key)
    readonly property int value: settings.revision, settings.number(key)
    readonly property string label: l10n.revision, l10n.format(labelKey, [value])
    property alias spinBox: spin

    Layout.fillWidth: true
    implicitHeight: Math.max(rowText.implicitHeight, spin.implicitHeight)

    Label {
        id: rowText
        objectName: "rowText"
        anchors.left: parent.left
        anchors.right: spin.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        wrapMode: Text.Wrap
    }
    SpinBox {
        id: spin
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // A value edited by hand beyond the range still shows as it is.
        from: Math.min(row.range.min, row.value)
        to: Math.max(row.range.max, row.value)
        stepSize: row.range.step
        editable: true
        value: row.value
        Accessible.name: row.label
        onValueModified: {
            settings.setNumber(row.key, value)
            value = Qt.binding(function () { return row.value })
        }
    }
}
