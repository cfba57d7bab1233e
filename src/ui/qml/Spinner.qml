import QtQuick
import QtQuick.Shapes
import Yunque.Ui

// Rotating arc shown while something loads.
Item {
    id: root

    property bool running: true
    property real size: 16
    property color color: Theme.text
    property string accessibleName: UiLabels.loading

    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Indicator
    Accessible.name: accessibleName

    Shape {
        id: arc
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: Math.max(1.5, root.size / 8)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: root.size / 2 - Math.max(1.5, root.size / 8) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
