// The right half of the picker: the full content of what is selected, a colour swatch for
// colour codes and the application an entry came from.
import QtQuick

Item {
    id: pane
    required property Item theme
    clip: true

    readonly property string kind: picker.previewKind
    readonly property real sourceHeight: source.visible ? source.height + 6 : 0

    Item {
        id: area
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: parent.height - pane.sourceHeight

        // Nothing selected.
        Text {
            anchors.centerIn: parent
            visible: pane.kind === "none"
            width: parent.width - 20
            text: picker.texts["popup.preview.empty"]
            font.pixelSize: 11
            color: theme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        // Text, a snippet's expansion or a transform result.
        Column {
            visible: pane.kind === "text"
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8

            Rectangle {
                id: swatch
                visible: picker.previewSwatch.a > 0
                width: parent.width
                height: 28
                radius: 6
                color: picker.previewSwatch
                border.width: 0.5
                border.color: Qt.rgba(theme.secondary.r, theme.secondary.g, theme.secondary.b, 0.4)
            }

            Flickable {
                id: textFlick
                width: parent.width
                height: parent.height - (swatch.visible ? swatch.height + parent.spacing : 0)
                contentHeight: previewText.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Text {
                    id: previewText
                    objectName: "previewText"
                    width: textFlick.width - 6
                    text: pane.kind === "text" ? picker.previewText : ""
                    font.pixelSize: 12
                    color: theme.textColor
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    textFormat: Text.PlainText
                    lineHeight: 1.1
                }
                ScrollIndicator { flickable: textFlick }
            }
        }

        // An image, with the text recognised in it.
        Column {
            visible: pane.kind === "image"
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            readonly property bool hasText: picker.previewRecognized.length > 0

            Image {
                id: previewImage
                width: parent.width
                height: parent.hasText ? Math.min(150, parent.height / 2) : parent.height
                source: pane.kind === "image" ? picker.previewImage : ""
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(width * 2, height * 2)
                smooth: true
            }
            Rectangle { visible: parent.hasText; width: parent.width; height: 1; color: theme.separator }
            Text {
                visible: parent.hasText
                text: picker.texts["popup.preview.recognized"]
                font.pixelSize: 11
                color: theme.secondary
                textFormat: Text.PlainText
            }
            Flickable {
                id: ocrFlick
                visible: parent.hasText
                width: parent.width
                height: parent.height - previewImage.height - 40
                contentHeight: ocrText.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Text {
                    id: ocrText
                    width: ocrFlick.width - 6
                    text: picker.previewRecognized
                    font.pixelSize: 11
                    color: theme.textColor
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    textFormat: Text.PlainText
                }
                ScrollIndicator { flickable: ocrFlick }
            }
        }

        // Files: one path per row.
        Flickable {
            id: filesFlick
            visible: pane.kind === "files"
            anchors.fill: parent
            anchors.margins: 10
            contentHeight: files.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: files
                width: filesFlick.width - 6
                spacing: 4
                Repeater {
                    model: pane.kind === "files" ? picker.previewFiles : []
                    Text {
                        required property string modelData
                        width: files.width
                        text: modelData
                        font.pixelSize: 11
                        color: theme.textColor
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                }
            }
            ScrollIndicator { flickable: filesFlick }
        }

        // A PDF document.
        Column {
            visible: pane.kind === "pdf"
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: 6
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 32
                source: theme.symbol("doc.richtext")
                sourceSize: Qt.size(64, 64)
            }
            Text {
                width: parent.width
                text: picker.previewPdf
                font.pixelSize: 11
                color: theme.secondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        // A secret: only its mask.
        Column {
            visible: pane.kind === "secret"
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 8
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                source: theme.symbol("lock.fill", theme.argb(theme.orange))
                sourceSize: Qt.size(56, 56)
            }
            Text {
                objectName: "masked"
                width: parent.width
                text: pane.kind === "secret" ? picker.previewText : ""
                font.family: "monospace"
                font.pixelSize: 13
                color: theme.textColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: picker.texts["popup.sensitive"]
                font.pixelSize: 11
                color: theme.secondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                visible: picker.previewAutoDeletes
                width: parent.width
                text: picker.texts["popup.sensitive.auto"]
                font.pixelSize: 11
                color: theme.orange
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    Text {
        id: source
        visible: picker.previewSource.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 6
        text: picker.previewSource
        font.pixelSize: 10
        color: theme.secondary
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
