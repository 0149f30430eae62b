import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An editable list of applications (window classes) kept in one setting: the rows show each
// application's name and icon with its identifier; applications are added from the installed
// ones or by clicking a window on screen.
ColumnLayout {
    id: editor

    property string key
    property string titleKey
    property string noteKey
    property string selected: ""
    readonly property var rows: settings.revision, l10n.revision, settings.apps(key)
    property alias list: list

    function t(k) { return l10n.revision >= 0 ? l10n.text(k) : "" }

    Layout.fillWidth: true
    spacing: 6

    // The selection goes when its row does (removed here or by an edit of the file).
    onRowsChanged: {
        if (!rows.some(r => r.id === selected))
            selected = ""
        list.currentIndex = rows.findIndex(r => r.id === selected)
    }

    Label {
        objectName: "rowText"
        Layout.fillWidth: true
        text: editor.t(editor.titleKey)
        font.bold: true
        wrapMode: Text.Wrap
    }

    Frame {
        Layout.fillWidth: true
        Layout.preferredHeight: 112
        padding: 1
        background: Rectangle {
            color: editor.palette.base
            border.color: editor.palette.mid
        }

        ListView {
            id: list
            anchors.fill: parent
            clip: true
            model: editor.rows
            currentIndex: -1
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: editor.t(editor.titleKey)
            onCurrentIndexChanged: {
                if (currentIndex >= 0 && currentIndex < editor.rows.length)
                    editor.selected = editor.rows[currentIndex].id
            }
            Keys.onDeletePressed: if (editor.selected !== "") removeButton.clicked()

            delegate: ItemDelegate {
                id: rowItem
                required property var modelData
                required property int index
                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                Accessible.name: modelData.name + ", " + modelData.id
                onClicked: {
                    list.currentIndex = index
                    list.forceActiveFocus()
                }
                contentItem: RowLayout {
                    spacing: 8
                    Image {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        sourceSize: Qt.size(20, 20)
                        source: "image://wfappicon/" + encodeURIComponent(rowItem.modelData.icon) + "?" + String(rowItem.palette.text).substring(1)
                    }
                    Label {
                        objectName: "rowText"
                        Layout.fillWidth: true
                        text: rowItem.modelData.name
                        elide: Text.ElideRight
                    }
                    Label {
                        text: rowItem.modelData.id
                        font.pointSize: Math.max(7, Qt.application.font.pointSize - 1)
                        opacity: 0.65
                        elide: Text.ElideMiddle
                        Layout.maximumWidth: rowItem.width * 0.45
                    }
                }
            }

            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: editor.t("settings.ignored.empty")
                opacity: 0.6
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Button {
            objectName: "add-" + editor.key
            text: editor.t("settings.ignored.add")
            horizontalPadding: 12
            Accessible.name: text
            onClicked: chooser.open()
        }
        Button {
            text: editor.t("settings.ignored.pickWindow")
            horizontalPadding: 12
            Accessible.name: text
            Accessible.description: editor.t("settings.ignored.pickWindow.note")
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: editor.t("settings.ignored.pickWindow.note")
            enabled: !settings.picking
            onClicked: settings.pickWindow(editor.key)
        }
        Item { Layout.fillWidth: true }
        Button {
            id: removeButton
            text: editor.t("settings.ignored.remove")
            horizontalPadding: 12
            Accessible.name: text
            enabled: editor.selected !== ""
            onClicked: {
                settings.removeApp(editor.key, editor.selected)
                editor.selected = ""
                list.currentIndex = -1
            }
        }
    }

    Caption {
        text: editor.t(editor.noteKey)
    }

    AppChooser {
        id: chooser
        objectName: "chooser-" + editor.key
        onChosen: identifier => settings.addApp(editor.key, identifier)
    }
}
