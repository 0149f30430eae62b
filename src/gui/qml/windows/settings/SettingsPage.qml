import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One tab's page: a column of rows that scrolls when it is taller than the window, and keeps the
// control that has the keyboard focus in view.
ScrollView {
    id: page

    default property alias content: column.data

    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        id: column
        x: 20
        y: 16
        width: page.availableWidth - 40
        spacing: 10
    }
    // The bottom margin of the column.
    Item {
        y: column.y + column.height
        width: 1
        height: 16
    }

    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const item = page.Window.window ? page.Window.window.activeFocusItem : null
            if (!item || !page.visible)
                return
            const flickable = page.contentItem
            for (let p = item; p; p = p.parent) {
                if (p === column) {
                    const top = item.mapToItem(column, 0, 0).y + column.y
                    const bottom = top + item.height
                    if (top - 8 < flickable.contentY)
                        flickable.contentY = Math.max(0, top - 8)
                    else if (bottom + 8 > flickable.contentY + flickable.height)
                        flickable.contentY = Math.min(flickable.contentHeight - flickable.height,
                                                      bottom + 8 - flickable.height)
                    return
                }
            }
        }
    }
}
