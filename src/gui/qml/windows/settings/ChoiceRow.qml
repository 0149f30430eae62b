import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A label and a drop-down list bound to a setting with a fixed set of values.
// Anchored rather than a RowLayout: the page is first laid out at no width, where the wrapped
// label is many lines tall, and the RowLayout kept the list centred on that height once the
// label had shrunk, so the list was drawn over the rows below.
Item {
    id: row

    property string key
    property string label
    property alias combo: combo

    Layout.fillWidth: true
    implicitHeight: Math.max(rowText.implicitHeight, combo.implicitHeight)

    Label {
        id: rowText
        objectName: "rowText"
        anchors.left: parent.left
        anchors.right: combo.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        wrapMode: Text.Wrap
    }
    ComboBox {
        id: combo
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // Re-read with the language: the entries' texts are localized.
        model: l10n.revision, settings.choices(row.key)
        textRole: "label"
        valueRole: "value"
        implicitContentWidthPolicy: ComboBox.WidestText
        currentIndex: settings.revision, l10n.revision, settings.choiceIndex(row.key)
        Accessible.name: row.label
        onActivated: index => {
            settings.setChoice(row.key, combo.model[index].value)
            currentIndex = Qt.binding(function () {
                return settings.revision, l10n.revision, settings.choiceIndex(row.key)
            })
        }
    }
}
