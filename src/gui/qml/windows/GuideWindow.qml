import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "WindowStyle.js" as Style

// The guide (two tabs: the steps and the operations) and the first-run onboarding (three pages:
// the idea, how it works, keyboard access). `guide` is the GuideBridge, `l10n` the texts.
AppWindow {
    id: window

    readonly property bool dark: Style.isDark(palette)
    readonly property color link: dark ? theme.linkDark : theme.linkLight
    readonly property color secondary: Style.secondary(palette)
    readonly property color green: dark ? "#30d158" : "#1f9d3a"

    function t(key) {
        return l10n.revision, l10n.text(key)
    }

    width: 520
    height: guide.onboarding ? 520 : 700
    title: t("guide.title")

    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        onActivated: guide.onboarding ? guide.primary() : window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(34, pageTitle.implicitHeight)
            Image {
                id: appIcon
                width: 34
                height: 34
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                source: "image://symbol/app"
                sourceSize: Qt.size(68, 68)
                Accessible.ignored: true
            }
            Label {
                id: pageTitle
                objectName: "pageTitle"
                anchors.left: appIcon.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: window.t(guide.titleKey)
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }
        }

        TabBar {
            id: tabs
            visible: !guide.onboarding
            Layout.fillWidth: true
            currentIndex: guide.tab === "operations" ? 1 : 0
            onCurrentIndexChanged: guide.tab = currentIndex === 1 ? "operations" : "overview"
            TabButton {
                text: window.t("guide.tab.overview")
                Accessible.name: text
            }
            TabButton {
                text: window.t("guide.tab.operations")
                Accessible.name: text
            }
        }

        ScrollView {
            id: scroll
            objectName: "body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            // Always shown while the page is longer than the window, so more below is seen.
            ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn
                                                              : ScrollBar.AlwaysOff

            ColumnLayout {
                width: scroll.availableWidth
                    - (scroll.ScrollBar.vertical.visible ? scroll.ScrollBar.vertical.width + 6 : 0)
                spacing: 14

                // --- The guide ---
                Repeater {
                    model: !guide.onboarding && guide.tab === "overview" ? guide.steps : []
                    SymbolRow {
                        Layout.fillWidth: true
                        symbol: modelData.symbol
                        symbolColor: window.link
                        secondaryColor: window.secondary
                        title: window.t(modelData.titleKey)
                        paragraphs: [window.t(modelData.bodyKey)]
                    }
                }
                Repeater {
                    model: !guide.onboarding && guide.tab === "operations" ? guide.sections : []
                    SymbolRow {
                        Layout.fillWidth: true
                        symbol: modelData.symbol
                        symbolWidth: 22
                        symbolColor: window.link
                        secondaryColor: window.secondary
                        title: window.t(modelData.titleKey)
                        paragraphs: modelData.lineKeys.map(k => window.t(k))
                    }
                }

                // --- Onboarding: the idea ---
                Label {
                    visible: guide.onboarding && guide.page === 0
                    Layout.fillWidth: true
                    text: window.t("onboarding.headline")
                    color: window.link
                    font.pixelSize: 17
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    visible: guide.onboarding && guide.page === 0
                    Layout.fillWidth: true
                    text: window.t("onboarding.lead")
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: guide.onboarding && guide.page === 0 ? guide.principles : []
                    SymbolRow {
                        Layout.fillWidth: true
                        symbol: modelData.symbol
                        symbolColor: window.link
                        secondaryColor: window.secondary
                        title: window.t(modelData.titleKey)
                        paragraphs: [window.t(modelData.bodyKey)]
                    }
                }

                // --- Onboarding: how it works ---
                Repeater {
                    model: guide.onboarding && guide.page === 1 ? guide.howSteps : []
                    SymbolRow {
                        Layout.fillWidth: true
                        symbol: modelData.symbol
                        symbolColor: window.link
                        secondaryColor: window.secondary
                        title: window.t(modelData.titleKey)
                        paragraphs: [window.t(modelData.bodyKey)]
                    }
                }

                // --- Onboarding: keyboard access ---
                Label {
                    visible: guide.onboarding && guide.page === 2
                    Layout.fillWidth: true
                    text: window.t("alert.permission.body")
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: guide.onboarding && guide.page === 2 ? guide.permissions : []
                    RowLayout {
                        objectName: "permissionRow"
                        Layout.fillWidth: true
                        spacing: 8
                        Image {
                            Layout.preferredWidth: 30
                            Layout.alignment: Qt.AlignTop
                            fillMode: Image.Pad
                            sourceSize: Qt.size(20, 20)
                            source: "image://symbol/"
                                + (modelData.granted ? "checkmark.circle.fill/" + Style.hex(window.green)
                                                     : "circle.dashed/" + Style.hex(window.secondary))
                            Accessible.ignored: true
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: window.t(modelData.titleKey)
                                font.bold: true
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: window.t(modelData.granted ? "onboarding.allow.granted"
                                                                 : "onboarding.allow.notyet")
                                color: modelData.granted ? window.green : window.secondary
                                wrapMode: Text.Wrap
                            }
                            Label {
                                visible: !modelData.granted
                                Layout.fillWidth: true
                                text: window.t(modelData.explanationKey)
                                color: window.secondary
                                wrapMode: Text.Wrap
                            }
                        }
                        Button {
                            visible: !modelData.granted
                            Layout.alignment: Qt.AlignTop
                            text: window.t("onboarding.allow.grant")
                            Accessible.name: text + " — " + window.t(modelData.titleKey)
                            onClicked: guide.grant(index)
                        }
                    }
                }
                ColumnLayout {
                    visible: guide.onboarding && guide.page === 2 && !guide.allGranted
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        text: window.t("onboarding.allow.relaunch")
                        onClicked: guide.relaunch()
                    }
                    Label {
                        Layout.fillWidth: true
                        text: window.t("onboarding.allow.relaunchNote")
                        color: window.secondary
                        wrapMode: Text.Wrap
                    }
                    Frame {
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            spacing: 6
                            Label {
                                Layout.fillWidth: true
                                text: window.t("onboarding.allow.hint.title")
                                font.bold: true
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: "• " + window.t("onboarding.allow.hint.1")
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: "• " + window.t("onboarding.allow.hint.2")
                                wrapMode: Text.Wrap
                            }
                            Button {
                                text: window.t("onboarding.allow.reveal")
                                onClicked: guide.reveal()
                            }
                        }
                    }
                }
                RowLayout {
                    visible: guide.onboarding && guide.page === 2 && guide.allGranted
                    Layout.fillWidth: true
                    spacing: 8
                    Image {
                        sourceSize: Qt.size(22, 22)
                        source: "image://symbol/checkmark.seal.fill/" + Style.hex(window.green)
                        Accessible.ignored: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: window.t("onboarding.allow.done")
                        color: window.green
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                }
                Label {
                    visible: !guide.onboarding || guide.page === 2
                    Layout.fillWidth: true
                    text: window.t("guide.footer")
                    color: window.secondary
                    font.pixelSize: Qt.application.font.pixelSize > 0
                        ? Qt.application.font.pixelSize - 1 : 12
                    wrapMode: Text.Wrap
                }
            }
        }

        // The bottom bar.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Row {
                visible: guide.onboarding
                spacing: 6
                Accessible.role: Accessible.Indicator
                Accessible.name: (guide.page + 1) + " / " + guide.pageCount
                Repeater {
                    model: guide.pageCount
                    Rectangle {
                        width: 7
                        height: 7
                        radius: 3.5
                        color: index === guide.page ? window.link : Qt.rgba(window.secondary.r, window.secondary.g, window.secondary.b, 0.35)
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "backButton"
                visible: guide.canGoBack
                text: window.t("onboarding.back")
                onClicked: guide.back()
            }
            Button {
                objectName: "primaryButton"
                text: window.t(guide.primaryKey)
                highlighted: true
                focus: true
                onClicked: guide.onboarding ? guide.primary() : window.close()
            }
        }
    }
}
