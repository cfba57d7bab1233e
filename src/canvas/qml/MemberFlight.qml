import QtQuick
import Yunque.Canvas

// A member of an image group flies out of the stack when the group opens and back when it
// closes, moving its frame's motion. Loaded inside the frame, for members only.
Item {
    id: flight

    readonly property NodeFrame frame: parent ? parent.parent as NodeFrame : null
    readonly property QtObject motion: frame ? frame.motionState : null

    Component.onCompleted: if (frame && frame.appearing) appear.restart()

    Connections {
        target: flight.frame
        function onAppearingChanged() {
            if (flight.frame.appearing)
                appear.restart()
        }
        function onCollapsingChanged() {
            if (flight.frame.collapsing)
                collapse.restart()
            else
                collapse.stop()
        }
        function onMotionRestsChanged() {
            appear.stop()
            collapse.stop()
        }
    }

    SequentialAnimation {
        id: appear
        readonly property var easing: [0.2, 0.85, 0.18, 1, 1, 1]

        PropertyAction { target: flight.motion; property: "dx"; value: flight.frame.stackDx }
        PropertyAction { target: flight.motion; property: "dy"; value: flight.frame.stackDy }
        PropertyAction { target: flight.motion; property: "rotation"; value: 6 + 4 * flight.frame.memberIndex }
        PropertyAction { target: flight.motion; property: "scale"; value: 0.72 }
        PropertyAction { target: flight.motion; property: "opacity"; value: 0 }
        PauseAnimation { duration: 45 + 24 * flight.frame.memberIndex }
        ParallelAnimation {
            NumberAnimation { target: flight.motion; property: "dx"; to: 0; duration: 245; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
            NumberAnimation { target: flight.motion; property: "dy"; to: 0; duration: 245; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
            NumberAnimation { target: flight.motion; property: "rotation"; to: -1; duration: 245; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
            NumberAnimation { target: flight.motion; property: "scale"; to: 1.015; duration: 245; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
            NumberAnimation { target: flight.motion; property: "opacity"; to: 1; duration: 245; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
        }
        ParallelAnimation {
            NumberAnimation { target: flight.motion; property: "rotation"; to: 0; duration: 95; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
            NumberAnimation { target: flight.motion; property: "scale"; to: 1; duration: 95; easing.type: Easing.BezierSpline; easing.bezierCurve: appear.easing }
        }
    }

    ParallelAnimation {
        id: collapse
        readonly property var easing: [0.4, 0, 0.2, 1, 1, 1]

        NumberAnimation { target: flight.motion; property: "dx"; to: flight.frame.stackDx; duration: 260; easing.type: Easing.BezierSpline; easing.bezierCurve: collapse.easing }
        NumberAnimation { target: flight.motion; property: "dy"; to: flight.frame.stackDy; duration: 260; easing.type: Easing.BezierSpline; easing.bezierCurve: collapse.easing }
        NumberAnimation { target: flight.motion; property: "rotation"; to: 6 + 4 * flight.frame.memberIndex; duration: 260; easing.type: Easing.BezierSpline; easing.bezierCurve: collapse.easing }
        NumberAnimation { target: flight.motion; property: "scale"; to: 0.72; duration: 260; easing.type: Easing.BezierSpline; easing.bezierCurve: collapse.easing }
        NumberAnimation { target: flight.motion; property: "opacity"; to: 0; duration: 260; easing.type: Easing.BezierSpline; easing.bezierCurve: collapse.easing }
    }
}
