import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A label and a drop-down list bound to a setting with a fixed set of values.
RowLayout {
    id: row

    property string key
    property string label
    property alias combo: combo

    Layout.fillWidth: true
    spacing: 12

    Label {
        objectName: "rowText"
        Layout.fillWidth: true
        text: row.label
        wrapMode: Text.Wrap
    }
    ComboBox {
        id: combo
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
