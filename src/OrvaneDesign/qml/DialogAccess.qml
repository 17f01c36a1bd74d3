import QtQuick
import QtQuick.Controls

// What makes a modal popup a dialog for the keyboard and a screen reader:
// it holds the focus while open, so Escape and Tab work inside it and no key
// reaches the view behind it, and a screen reader reads it by its heading
// and message. A Popup is not an Item: its own Accessible properties reach
// no screen reader; the item the popup draws in (its content item's parent)
// carries them.
QtObject {
    id: access

    required property Popup popup
    property string name
    property string description

    readonly property Item frame: access.popup.contentItem ? access.popup.contentItem.parent : null

    onFrameChanged: access.describe()
    onNameChanged: access.describe()
    onDescriptionChanged: access.describe()

    function describe() {
        if (!access.frame)
            return
        access.frame.Accessible.name = access.name
        access.frame.Accessible.description = access.description
    }

    property Connections opening: Connections {
        target: access.popup
        function onOpened() {
            access.describe()
            if (access.frame && !access.frame.activeFocus)
                access.popup.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
