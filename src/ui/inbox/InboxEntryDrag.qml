import QtQuick
import Pelmora.Ui

// Lets a received file be dragged out of the window, to a folder or another program,
// as a file. What the drag carries is asked of the inbox when it starts, so a drag in
// selection mode takes the selection as it is then, the dragged entry included.
Item {
    id: source

    required property InboxModel model
    required property string entryId
    readonly property bool dragging: source.Drag.active
    // Filled just before the drag begins.
    property var carried: ({})
    property bool started: false

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: source.carried
    Drag.active: source.started

    DragHandler {
        id: handler
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (handler.active) source.carried = source.model.dragStartEntry(source.entryId)
            source.started = handler.active
        }
    }
}
