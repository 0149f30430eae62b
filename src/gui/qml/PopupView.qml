// The picker: search field, the list of the current mode, the preview pane and the hint bar.
// Every key is seen by the controller first; this view only shows the state of `picker` and
// writes its query.
import QtQuick

Item {
    id: root
    width: 580
    height: 380

    // Set by the window: rounded, see-through corners need a compositing manager.
    property bool rounded: true

    readonly property bool dark: picker.dark
    readonly property color background: dark ? "#2b2b30" : "#f6f6f8"
    readonly property color textColor: dark ? "#f2f2f7" : "#1d1d1f"
    readonly property color secondary: dark ? "#a1a1aa" : "#6e6e76"
    readonly property color separator: dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.09)
    readonly property color selection: Qt.rgba(picker.accent.r, picker.accent.g, picker.accent.b, 0.35)
    readonly property color hover: dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.04)
    readonly property color orange: dark ? "#ff9f0a" : "#e07800"
    readonly property string symbolColor: (dark ? "99ebebf5" : "993c3c43")

    function symbol(name, color) {
        return "image://wfsymbol/" + name + "/" + (color === undefined ? symbolColor : color)
    }
    function argb(c) {
        const hex = (v) => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return hex(c.a) + hex(c.r) + hex(c.g) + hex(c.b)
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: root.rounded ? 14 : 0
        color: root.background
        border.width: 1
        border.color: root.dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0, 0, 0, 0.18)
        clip: true

        // The inner light edge of the design's material.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: Math.max(0, frame.radius - 1)
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, root.dark ? 0.12 : 0.5)
        }

        Column {
            anchors.fill: parent
            anchors.margins: 1

            // --- Header ---
            Item {
                id: header
                width: parent.width
                height: 44

                Row {
                    visible: picker.mode !== 2
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 9

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: root.symbol("magnifyingglass")
                        sourceSize: Qt.size(32, 32)
                        width: 16
                        height: 16
                    }

                    Item {
                        width: parent.width - 25
                        height: parent.height

                        TextInput {
                            id: search
                            objectName: "search"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            font.pixelSize: 15
                            color: root.textColor
                            selectionColor: root.selection
                            selectedTextColor: root.textColor
                            clip: true
                            selectByMouse: true
                            onTextEdited: picker.query = text
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            visible: search.text.length === 0 && !search.inputMethodComposing
                            text: picker.texts["popup.search"]
                            font.pixelSize: 15
                            color: root.secondary
                            opacity: 0.8
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }
                }

                Row {
                    visible: picker.mode === 2
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 9

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: root.symbol("wand.and.stars", root.argb(picker.accent))
                        sourceSize: Qt.size(32, 32)
                        width: 16
                        height: 16
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 25
                        text: picker.texts["popup.transform.title"]
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: root.textColor
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }

            Rectangle { width: parent.width; height: 1; color: root.separator }

            // --- Body ---
            Row {
                width: parent.width
                height: parent.height - header.height - footer.height - 2

                Item {
                    id: listColumn
                    width: 290
                    height: parent.height

                    ListView {
                        id: list
                        objectName: "list"
                        anchors.fill: parent
                        anchors.margins: 6
                        visible: picker.emptyText.length === 0
                        model: picker.rows
                        spacing: 2
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        // Only the rows on screen are made: a new search builds a dozen rows.
                        cacheBuffer: 0
                        reuseItems: true
                        currentIndex: picker.selected
                        highlightFollowsCurrentItem: false
                        delegate: row
                        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                        onCountChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                    }

                    ScrollIndicator { flickable: list }

                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: picker.emptyIsLong ? 16 : 8
                        anchors.rightMargin: picker.emptyIsLong ? 16 : 8
                        visible: picker.emptyText.length > 0
                        text: picker.emptyText
                        font.pixelSize: 12
                        color: root.secondary
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                    }
                }

                Rectangle { width: 1; height: parent.height; color: root.separator; opacity: 0.5 }

                PreviewPane {
                    width: parent.width - listColumn.width - 1
                    height: parent.height
                    theme: root
                }
            }

            Rectangle { width: parent.width; height: 1; color: root.separator }

            // --- Footer ---
            Item {
                id: footer
                width: parent.width
                height: 24

                Text {
                    id: hint
                    objectName: "hint"
                    anchors.left: parent.left
                    anchors.right: helpButton.visible ? helpButton.left : parent.right
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.hint
                    font.pixelSize: 10
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    font.weight: picker.hintIsMarked ? Font.Medium : Font.Normal
                    color: picker.hintIsMarked ? picker.accent : root.secondary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }

                Text {
                    id: helpButton
                    visible: picker.helpAvailable
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.texts["popup.help"]
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: picker.accent
                    textFormat: Text.PlainText
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picker.help()
                    }
                }
            }
        }
    }

    Component {
        id: row

        Rectangle {
            id: rowItem
            required property int index
            required property string number
            required property string title
            required property string subtitle
            required property string icon
            required property string thumbnail
            required property real thumbnailWidth
            required property real thumbnailHeight
            required property color swatch
            required property int mark
            required property bool pinned

            width: ListView.view.width
            height: Math.max(30, content.implicitHeight + 12)
            radius: 7
            color: index === picker.selected ? root.selection
                 : (mouse.containsMouse && picker.mode === 0 ? root.hover : "transparent")

            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: picker.mode === 0
                enabled: picker.mode === 0
                onPressed: picker.pick(rowItem.index)
            }

            Row {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    text: rowItem.number
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: root.secondary
                    horizontalAlignment: Text.AlignRight
                }

                Rectangle {
                    visible: rowItem.mark > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    radius: 8
                    color: picker.accent
                    Text {
                        anchors.centerIn: parent
                        text: rowItem.mark
                        font.pixelSize: 10
                        font.bold: true
                        color: "white"
                    }
                }

                Item {
                    id: iconBox
                    readonly property bool hasThumbnail: rowItem.thumbnail.length > 0
                    readonly property bool hasSwatch: rowItem.swatch.a > 0
                    // Kept for text rows too, so that every row's text starts at the same place.
                    anchors.verticalCenter: parent.verticalCenter
                    width: hasThumbnail ? 36 : 20
                    height: hasThumbnail ? 24 : 16

                    Image {
                        visible: iconBox.hasThumbnail
                        anchors.fill: parent
                        source: rowItem.thumbnail
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        sourceSize: Qt.size(72, 48)
                        smooth: true
                    }
                    Rectangle {
                        visible: iconBox.hasSwatch && !iconBox.hasThumbnail
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        radius: 7
                        color: rowItem.swatch
                        border.width: 0.5
                        border.color: Qt.rgba(root.secondary.r, root.secondary.g, root.secondary.b, 0.5)
                    }
                    Image {
                        visible: !iconBox.hasThumbnail && !iconBox.hasSwatch && rowItem.icon.length > 0
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        source: rowItem.icon
                        sourceSize: Qt.size(32, 32)
                    }
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - x - (pin.visible ? 18 : 0)
                    Text {
                        width: parent.width
                        text: rowItem.title
                        font.pixelSize: 13
                        color: root.textColor
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Text {
                        visible: rowItem.subtitle.length > 0
                        width: parent.width
                        text: rowItem.subtitle
                        font.pixelSize: 10
                        color: root.secondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }
            }

            Image {
                id: pin
                visible: rowItem.pinned
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                source: root.symbol("pin.fill", root.argb(root.orange))
                sourceSize: Qt.size(20, 20)
            }
        }
    }

    Connections {
        target: picker.rows
        function onReloaded() {
            if (list.currentIndex >= 0)
                list.positionViewAtIndex(list.currentIndex, ListView.Contain)
        }
    }

    Connections {
        target: picker
        function onChanged() {
            if (search.text !== picker.query)
                search.text = picker.query
        }
    }

    property int lastFocusTick: picker.focusTick
    onLastFocusTickChanged: search.forceActiveFocus()
    Component.onCompleted: search.forceActiveFocus()
}
