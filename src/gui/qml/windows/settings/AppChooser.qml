import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The installed applications to choose one from: a search field over a list of names and icons.
// Enter or a double click chooses.
Dialog {
    id: chooser

    signal chosen(string identifier)

    function t(k) { return l10n.revision >= 0 ? l10n.text(k) : "" }
    function accept() {
        if (apps.currentIndex >= 0 && apps.currentIndex < apps.count) {
            chooser.chosen(apps.model[apps.currentIndex].id)
            chooser.close()
        }
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 40, 460) : 460
    height: parent ? parent.height - 60 : 420
    modal: true
    focus: true
    title: t("settings.ignored.chooserTitle")
    standardButtons: Dialog.Cancel

    onOpened: {
        search.text = ""
        search.forceActiveFocus()
        apps.currentIndex = apps.count > 0 ? 0 : -1
    }

    footer: DialogButtonBox {
        Button {
            text: chooser.t("settings.ignored.panelPrompt")
            enabled: apps.currentIndex >= 0
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            text: chooser.t("alert.cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        onAccepted: chooser.accept()
        onRejected: chooser.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        TextField {
            id: search
            Layout.fillWidth: true
            placeholderText: chooser.t("settings.ignored.search")
            Accessible.name: placeholderText
            onTextChanged: apps.currentIndex = apps.count > 0 ? 0 : -1
            Keys.onDownPressed: apps.incrementCurrentIndex()
            Keys.onUpPressed: apps.decrementCurrentIndex()
            Keys.onReturnPressed: chooser.accept()
            Keys.onEnterPressed: chooser.accept()
        }
        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 1
            background: Rectangle {
                color: chooser.palette.base
                border.color: chooser.palette.mid
            }
            ListView {
                id: apps
                anchors.fill: parent
                clip: true
                model: chooser.visible ? settings.installedApps(search.text) : []
                highlightMoveDuration: 0
                keyNavigationEnabled: true
                Accessible.role: Accessible.List
                Accessible.name: chooser.title
                Keys.onReturnPressed: chooser.accept()
                Keys.onEnterPressed: chooser.accept()
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: appRow
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    Accessible.name: modelData.name
                    onClicked: apps.currentIndex = index
                    onDoubleClicked: {
                        apps.currentIndex = index
                        chooser.accept()
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        Image {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            sourceSize: Qt.size(24, 24)
                            asynchronous: true
                            source: "image://wfappicon/" + encodeURIComponent(appRow.modelData.icon) + "?" + String(appRow.palette.text).substring(1)
                        }
                        Label {
                            Layout.fillWidth: true
                            text: appRow.modelData.name
                            elide: Text.ElideRight
                        }
                        Label {
                            text: appRow.modelData.id
                            opacity: 0.65
                            font.pointSize: Math.max(7, Qt.application.font.pointSize - 1)
                            elide: Text.ElideMiddle
                            Layout.maximumWidth: appRow.width * 0.4
                        }
                    }
                }
                Label {
                    anchors.centerIn: parent
                    visible: apps.count === 0
                    text: chooser.t("settings.ignored.noMatch")
                    opacity: 0.6
                }
            }
        }
    }
}
