import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "WindowStyle.js" as Style

// The snippet editor: the snippets by folder on the left (with a search), the selected one's
// title, folder and text on the right. Every edit is saved at once. `editor` is the
// SnippetEditorBridge, `l10n` the texts.
AppWindow {
    id: window

    readonly property bool dark: Style.isDark(palette)
    readonly property color secondary: Style.secondary(palette)
    readonly property color separator: Style.separator(palette)
    readonly property color orange: dark ? "#ff9f0a" : "#b35c00"
    readonly property string symbolColor: Style.hex(palette.buttonText)
    readonly property string disabledSymbolColor: Style.hex(secondary)

    function t(key) {
        return l10n.revision, l10n.text(key)
    }

    width: 640
    height: 420
    title: t("snippets.title")

    Shortcut {
        sequences: [StandardKey.New]
        context: Qt.WindowShortcut
        onActivated: {
            editor.add()
            titleField.forceActiveFocus()
        }
    }
    Shortcut {
        sequences: [StandardKey.Find]
        context: Qt.WindowShortcut
        onActivated: search.forceActiveFocus()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // --- Sidebar ---
        ColumnLayout {
            Layout.preferredWidth: 230
            Layout.maximumWidth: 230
            Layout.fillHeight: true
            spacing: 0

            TextField {
                id: search
                objectName: "search"
                Layout.fillWidth: true
                Layout.margins: 8
                placeholderText: window.t("snippets.search")
                Accessible.name: placeholderText
                text: editor.query
                onTextEdited: editor.query = text
                Keys.onDownPressed: list.forceActiveFocus()
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: palette.base

            ListView {
                id: list
                anchors.fill: parent
                objectName: "list"
                clip: true
                model: editor.rows
                keyNavigationEnabled: false
                activeFocusOnTab: true
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: window.t("snippets.title")
                // The selection lives in the editor, not in the view's current index, which
                // would scroll the first section's header out of sight.
                function selectedRow() {
                    const rows = editor.rows
                    for (let i = 0; i < rows.length; ++i) {
                        if (rows[i].id === editor.selectedId)
                            return i
                    }
                    return -1
                }
                // The next snippet up or down, over the section headers.
                function step(delta) {
                    const rows = editor.rows
                    let row = selectedRow()
                    for (let i = row + delta; i >= 0 && i < rows.length; i += delta) {
                        if (!rows[i].header) {
                            row = i
                            break
                        }
                    }
                    if (row < 0)
                        return
                    editor.select(rows[row].id)
                    positionViewAtIndex(delta < 0 && row > 0 && rows[row - 1].header ? row - 1 : row,
                                        ListView.Contain)
                }
                Keys.onUpPressed: step(-1)
                Keys.onDownPressed: step(1)
                ScrollBar.vertical: ScrollBar {}
                // A new list starts at its top, the first section's header included.

                delegate: ItemDelegate {
                    required property var modelData
                    width: ListView.view.width
                    text: modelData.title
                    highlighted: !modelData.header && modelData.id === editor.selectedId
                    enabled: !modelData.header
                    focusPolicy: Qt.NoFocus
                    leftPadding: modelData.header ? 10 : 18
                    topPadding: modelData.header ? 8 : 6
                    bottomPadding: modelData.header ? 2 : 6
                    font.bold: modelData.header
                    font.pixelSize: modelData.header ? Math.max(10, Qt.application.font.pixelSize - 1)
                                                     : Qt.application.font.pixelSize
                    // A header is drawn in the secondary colour, not as a disabled row.
                    palette.disabled.windowText: window.secondary
                    palette.disabled.buttonText: window.secondary
                    palette.disabled.text: window.secondary
                    background: Rectangle {
                        color: parent.highlighted ? palette.highlight : "transparent"
                    }
                    Accessible.role: modelData.header ? Accessible.Heading : Accessible.ListItem
                    Accessible.name: modelData.title
                    onClicked: editor.select(modelData.id)
                }

                Label {
                    anchors.centerIn: parent
                    width: parent.width - 24
                    visible: editor.isEmpty
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: window.secondary
                    text: window.t("snippets.empty")
                }
            }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: window.separator
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                spacing: 4

                component SymbolButton: ToolButton {
                    property string symbol
                    property string help
                    icon.source: "image://symbol/" + symbol + "/"
                        + (enabled ? window.symbolColor : window.disabledSymbolColor)
                    icon.width: 16
                    icon.height: 16
                    display: AbstractButton.IconOnly
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: help
                    ToolTip.text: help
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.delay: 600
                }

                SymbolButton {
                    objectName: "addButton"
                    symbol: "plus"
                    help: window.t("snippets.add")
                    onClicked: {
                        editor.add()
                        titleField.forceActiveFocus()
                    }
                }
                SymbolButton {
                    objectName: "duplicateButton"
                    symbol: "plus.square.on.square"
                    help: window.t("snippets.duplicate")
                    enabled: editor.hasSelection
                    onClicked: editor.duplicate()
                }
                SymbolButton {
                    objectName: "deleteButton"
                    symbol: "minus"
                    help: window.t("snippets.delete")
                    enabled: editor.hasSelection
                    onClicked: editor.remove()
                }
                Item {
                    Layout.fillWidth: true
                }
                SymbolButton {
                    id: moreButton
                    objectName: "moreButton"
                    symbol: "ellipsis.circle"
                    help: window.t("snippets.moreActions")
                    onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
                    Menu {
                        id: moreMenu
                        MenuItem {
                            text: window.t("snippets.import")
                            onTriggered: editor.importFile()
                        }
                        MenuItem {
                            text: window.t("snippets.export")
                            enabled: editor.canExport
                            onTriggered: editor.exportFile()
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: window.separator
        }

        // --- Detail pane ---
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 40
                visible: !editor.hasSelection
                spacing: 10
                Label {
                    objectName: "detailEmpty"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: window.secondary
                    text: window.t("snippets.empty")
                }
                // An import into an empty list that failed still says why.
                Label {
                    Layout.fillWidth: true
                    visible: editor.message !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: window.orange
                    text: editor.message
                }
            }

            ColumnLayout {
                objectName: "detail"
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10
                visible: editor.hasSelection

                TextField {
                    id: titleField
                    objectName: "titleField"
                    Layout.fillWidth: true
                    placeholderText: window.t("snippets.field.title")
                    Accessible.name: placeholderText
                    text: editor.title
                    onTextEdited: editor.setTitle(text)
                }
                TextField {
                    objectName: "folderField"
                    Layout.fillWidth: true
                    placeholderText: window.t("snippets.field.folder")
                    Accessible.name: placeholderText
                    text: editor.folder
                    onTextEdited: editor.setFolder(text)
                }
                Label {
                    text: window.t("snippets.field.text")
                    color: window.secondary
                    font.pixelSize: Math.max(10, Qt.application.font.pixelSize - 1)
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 60
                    background: Rectangle {
                        radius: 4
                        color: palette.base
                        border.width: 1
                        border.color: window.separator
                    }
                    TextArea {
                        id: textArea
                        objectName: "textArea"
                        font.family: "monospace"
                        font.pixelSize: 13
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        background: null
                        Accessible.name: window.t("snippets.field.text")
                        // Tab moves on rather than typing a tab into the snippet.
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: search
                        text: editor.text
                        onTextChanged: {
                            if (text !== editor.text)
                                editor.setText(text)
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: window.t("snippets.variables")
                    color: window.secondary
                    font.pixelSize: Math.max(10, Qt.application.font.pixelSize - 1)
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: window.t("snippets.howto")
                    color: window.secondary
                    font.pixelSize: Math.max(10, Qt.application.font.pixelSize - 1)
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "message"
                    Layout.fillWidth: true
                    visible: editor.message !== ""
                    text: editor.message
                    color: window.orange
                    font.pixelSize: Math.max(10, Qt.application.font.pixelSize - 1)
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
