import QtQuick
import Qt5Compat.GraphicalEffects

// Reveals a new theme as a circle that grows from the toggle to the farthest corner of the
// window over 400 ms: a snapshot of the old look covers the window and a growing hole in it
// shows the new one. Without a snapshot the switch is immediate.
Item {
    id: reveal
    objectName: "themeReveal"

    // What the snapshot shows: the window's content.
    required property Item source
    property point origin
    property real radius: 0
    property real maxRadius: 0

    signal revealRequested(string theme)

    visible: false

    function reveal(from, theme) {
        if (running.running)
            running.complete();
        const centre = from.mapToItem(reveal, from.width / 2, from.height / 2);
        const farX = Math.max(centre.x, width - centre.x);
        const farY = Math.max(centre.y, height - centre.y);
        const started = reveal.source.grabToImage(result => {
            snapshot.source = result.url;
            reveal.origin = centre;
            reveal.maxRadius = Math.sqrt(farX * farX + farY * farY);
            reveal.radius = 0;
            reveal.visible = true;
            reveal.revealRequested(theme);
            running.restart();
        });
        if (!started)
            reveal.revealRequested(theme);
    }

    Image {
        id: snapshot
        anchors.fill: parent
        visible: false
        cache: false
    }

    Item {
        id: hole
        anchors.fill: parent
        visible: false
        layer.enabled: true

        Rectangle {
            x: reveal.origin.x - reveal.radius
            y: reveal.origin.y - reveal.radius
            width: reveal.radius * 2
            height: width
            radius: reveal.radius
            color: "black"
        }
    }

    OpacityMask {
        anchors.fill: parent
        source: snapshot
        maskSource: hole
        invert: true
    }

    // Swallow input while the old look still covers the window.
    MouseArea {
        anchors.fill: parent
        enabled: reveal.visible
        acceptedButtons: Qt.AllButtons
    }

    NumberAnimation {
        id: running
        target: reveal
        property: "radius"
        from: 0
        to: reveal.maxRadius
        duration: 400
        easing.type: Easing.InOutQuad
        onFinished: {
            reveal.visible = false;
            snapshot.source = "";
        }
    }
}
