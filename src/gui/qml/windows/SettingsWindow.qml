import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "settings"

// The settings window: five tabs, each control bound to its setting and written at once.
AppWindow {
    id: window

    readonly property var tabNames: ["general", "display", "formats", "ignored", "shortcut"]

    function t(key) { return l10n.revision >= 0 ? l10n.text(key) : "" }
    function f(key, value) { return l10n.revision >= 0 ? l10n.format(key, [value]) : "" }

    width: 640
    height: 560
    title: t("settings.title")

    // The keyboard starts on the first control of the page shown, so a keyboard user can begin at
    // once (and the tab order is the same at every opening).
    function focusFirstControl() {
        const page = pages.children[pages.currentIndex]
        const first = page ? page.nextItemInFocusChain(true) : null
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    onVisibleChanged: if (visible) Qt.callLater(focusFirstControl)

    // Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDown / Ctrl+PgUp move between the tabs.
    Shortcut {
        sequences: [StandardKey.NextChild, "Ctrl+PgDown"]
        onActivated: tabs.currentIndex = (tabs.currentIndex + 1) % tabs.count
    }
    Shortcut {
        sequences: [StandardKey.PreviousChild, "Ctrl+PgUp"]
        onActivated: tabs.currentIndex = (tabs.currentIndex + tabs.count - 1) % tabs.count
    }

    header: TabBar {
        id: tabs
        objectName: "tabs"
        currentIndex: Math.max(0, window.tabNames.indexOf(settings.tab))
        onCurrentIndexChanged: settings.tab = window.tabNames[currentIndex]
        Accessible.name: window.title

        // Each tab as wide as its title, the room left shared out evenly.
        readonly property real spare: {
            let natural = 0
            for (let i = 0; i < tabButtons.count; ++i)
                natural += tabButtons.itemAt(i) ? tabButtons.itemAt(i).implicitWidth : 0
            return Math.max(0, (width - natural) / Math.max(1, tabButtons.count))
        }

        Repeater {
            id: tabButtons
            model: ["settings.tab.general", "settings.tab.display", "settings.tab.formats",
                "settings.tab.ignored", "settings.tab.shortcut"]
            TabButton {
                required property string modelData
                text: window.t(modelData)
                Accessible.name: text
                width: implicitWidth + tabs.spare
            }
        }
    }

    StackLayout {
        id: pages
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        onCurrentIndexChanged: Qt.callLater(window.focusFirstControl)

        // ---- General ----
        Loader {
            // Built the first time its tab is shown, then kept.
            active: pages.currentIndex === 0 || item !== null
            sourceComponent: Component {
                SettingsPage {
                    objectName: "general"

                    ChoiceRow {
                        key: "appLanguage"
                        label: window.t("settings.language")
                    }
                    Caption { text: window.t("settings.language.note") }

                    Label {
                        objectName: "rowText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: window.f("settings.hold", holdSlider.value)
                    }
                    Slider {
                        id: holdSlider
                        objectName: "holdSlider"
                        Layout.fillWidth: true
                        from: 300
                        to: 1500
                        stepSize: 10
                        snapMode: Slider.SnapAlways
                        value: settings.revision, settings.number("holdThresholdMs")
                        Accessible.name: window.f("settings.hold", value)
                        // Written when the slider is let go (or moved by a key), not at every pixel.
                        onMoved: if (!pressed) commit()
                        onPressedChanged: if (!pressed) commit()
                        function commit() {
                            settings.setNumber("holdThresholdMs", Math.round(value))
                            value = Qt.binding(function () {
                                return settings.revision, settings.number("holdThresholdMs")
                            })
                        }
                    }
                    Caption { text: window.t("settings.hold.note") }

                    ToggleRow { key: "holdHaptics"; label: window.t("settings.holdHaptics") }
                    ToggleRow { key: "holdRing"; label: window.t("settings.holdRing") }
                    ChoiceRow { key: "popupPosition"; label: window.t("settings.position") }
                    ToggleRow { key: "autoPaste"; label: window.t("settings.autoPaste") }
                    Caption { text: window.t("settings.autoPaste.note") }
                    ToggleRow { key: "releaseToPaste"; label: window.t("settings.releaseToPaste") }
                    ChoiceRow { key: "multiPasteSeparator"; label: window.t("settings.multiSeparator") }
                    ChoiceRow { key: "sortOrder"; label: window.t("settings.sort") }
                    ToggleRow {
                        objectName: "persistHistory"
                        key: "persistHistory"
                        label: window.t("settings.persist")
                    }
                    Caption { text: window.t("settings.persist.note") }
                    NumberRow {
                        objectName: "maxItems"
                        key: "maxItems"
                        labelKey: "settings.maxItems"
                    }
                    ToggleRow { key: "confirmClear"; label: window.t("settings.confirmClear") }
                    ToggleRow { key: "autoDeleteSensitive"; label: window.t("settings.autoDeleteSensitive") }
                    Caption { text: window.t("settings.autoDeleteSensitive.note") }
                    ToggleRow {
                        visible: settings.hasLaunchAtLogin
                        label: window.t("settings.launchAtLogin")
                        read: function () { return settings.launchAtLogin() }
                        write: function (on) { settings.setLaunchAtLogin(on) }
                    }
                    ToggleRow {
                        visible: settings.hasUpdates
                        label: window.t("settings.update.auto")
                        read: function () { return settings.automaticUpdateChecks() }
                        write: function (on) { settings.setAutomaticUpdateChecks(on) }
                    }
                    Caption {
                        visible: settings.hasUpdates
                        text: window.t("settings.update.note")
                    }
                    Button {
                        visible: settings.hasUpdates
                        text: window.t("settings.update.check")
                        horizontalPadding: 12
                        Accessible.name: text
                        onClicked: settings.checkForUpdates()
                    }
                }
            }
        }

        // ---- Display ----
        Loader {
            // Built the first time its tab is shown, then kept.
            active: pages.currentIndex === 1 || item !== null
            sourceComponent: Component {
                SettingsPage {
                    objectName: "display"

                    NumberRow { key: "previewChars"; labelKey: "settings.previewChars" }
                    NumberRow { key: "menuHistoryCount"; labelKey: "settings.menuHistoryCount" }
                    NumberRow { key: "menuGroupSize"; labelKey: "settings.menuGroupSize" }
                    NumberRow { key: "menuTitleChars"; labelKey: "settings.menuTitleChars" }
                    ToggleRow { key: "colorPreview"; label: window.t("settings.colorPreview") }
                    ToggleRow { key: "ocrEnabled"; label: window.t("settings.ocr") }
                }
            }
        }

        // ---- Formats ----
        Loader {
            // Built the first time its tab is shown, then kept.
            active: pages.currentIndex === 2 || item !== null
            sourceComponent: Component {
                SettingsPage {
                    objectName: "formats"

                    Label {
                        objectName: "rowText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.bold: true
                        text: window.t("settings.formats.title")
                    }
                    Repeater {
                        model: [["text", "settings.kind.text"], ["rich", "settings.kind.rich"],
                            ["pdf", "settings.kind.pdf"], ["files", "settings.kind.files"],
                            ["url", "settings.kind.url"], ["image", "settings.kind.image"]]
                        ToggleRow {
                            required property var modelData
                            label: window.t(modelData[1])
                            read: function () { return settings.kindEnabled(modelData[0]) }
                            write: function (on) { settings.setKindEnabled(modelData[0], on) }
                        }
                    }
                    Caption { text: window.t("settings.secret.note") }
                    ToggleRow {
                        objectName: "keepClipboard"
                        key: "keepClipboard"
                        label: window.t("settings.keepClipboard")
                    }
                    Caption { text: window.t("settings.keepClipboard.note") }
                }
            }
        }

        // ---- Ignored applications ----
        Loader {
            // Built the first time its tab is shown, then kept.
            active: pages.currentIndex === 3 || item !== null
            sourceComponent: Component {
                SettingsPage {
                    objectName: "ignored"

                    AppListEditor {
                        key: "extraIgnoredApps"
                        titleKey: "settings.ignored.title"
                        noteKey: "settings.ignored.builtin"
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    AppListEditor {
                        key: "holdDisabledApps"
                        titleKey: "settings.holdDisabled.title"
                        noteKey: "settings.holdDisabled.note"
                    }
                    Label {
                        objectName: "pickFailed"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: "#c05800"
                        visible: false
                        text: window.t("settings.ignored.pickFailed")
                        Connections {
                            target: settings
                            function onPickFailed() { parent.visible = true }
                            function onPickingChanged() { if (settings.picking) parent.visible = false }
                        }
                    }
                }
            }
        }

        // ---- Shortcut ----
        Loader {
            // Built the first time its tab is shown, then kept.
            active: pages.currentIndex === 4 || item !== null
            sourceComponent: Component {
                SettingsPage {
                    objectName: "shortcut"

                    Label {
                        objectName: "rowText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: window.t("settings.longpress.note")
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        spacing: 12
                        Label {
                            objectName: "rowText"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: window.t("settings.hotkey.title")
                        }
                        ColumnLayout {
                            spacing: 4
                            Button {
                                id: recorder
                                objectName: "recorder"
                                Layout.alignment: Qt.AlignRight
                                Layout.minimumWidth: 180
                                text: (settings.revision, l10n.revision, settings.recorderTitle())
                                checkable: false
                                highlighted: settings.recording
                                Accessible.name: window.t("settings.hotkey.title") + ": " + text
                                onClicked: settings.toggleRecording()
                                // While recording every key is the new hotkey's, Escape and Ctrl+W too.
                                Keys.onShortcutOverride: event => event.accepted = settings.recording
                                Keys.onPressed: event => {
                                    if (settings.recording)
                                        event.accepted = settings.recorderKey(event.nativeScanCode,
                                                                              event.key, event.modifiers)
                                }
                                // Leaving the control ends the recording.
                                onActiveFocusChanged: if (!activeFocus && settings.recording) settings.toggleRecording()
                            }
                        }
                    }
                    Label {
                        objectName: "recorderMessage"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        color: "#c05800"
                        visible: text !== ""
                        text: (settings.revision, l10n.revision, settings.recorderMessage())
                    }
                    Caption { text: window.t("settings.hotkey.note") }
                }
            }
        }
    }
}
