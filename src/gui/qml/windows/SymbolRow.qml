import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "WindowStyle.js" as Style

// A row of the guide and the onboarding: a symbol in the link colour, a bold title and its text.
RowLayout {
    id: row
    property string symbol
    property color symbolColor
    property int symbolWidth: 30
    property string title
    property var paragraphs: []
    property color secondaryColor

    spacing: 10

    Item {
        Layout.preferredWidth: row.symbolWidth
        Layout.preferredHeight: 22
        Layout.alignment: Qt.AlignTop
        Image {
            anchors.centerIn: parent
            width: 20
            height: 20
            sourceSize: Qt.size(40, 40)
            source: "image://symbol/" + row.symbol + "/" + Style.hex(row.symbolColor)
            Accessible.ignored: true
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Label {
            Layout.fillWidth: true
            text: row.title
            font.bold: true
            wrapMode: Text.Wrap
        }
        Repeater {
            model: row.paragraphs
            Label {
                Layout.fillWidth: true
                text: modelData
                wrapMode: Text.Wrap
                color: row.secondaryColor
            }
        }
    }
}
