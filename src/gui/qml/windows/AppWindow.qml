import QtQuick
import QtQuick.Controls

// The frame of the application's ordinary windows: a fixed-size, decorated top-level window
// that closes with Escape and with the desktop's close shortcut (Ctrl+W).
ApplicationWindow {
    id: window

    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Shortcut {
        sequences: [StandardKey.Close, StandardKey.Cancel]
        context: Qt.WindowShortcut
        onActivated: window.close()
    }
}
