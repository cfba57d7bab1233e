import QtQuick
import Yunque.Library

Item {}
