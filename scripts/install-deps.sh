#!/usr/bin/env bash
# Installs every Debian 12 package the program, its stand-in service, the tests and the
# benchmarks need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config clang-format clang-tidy lld
  # fuzz targets (libFuzzer and the sanitizers come with clang)
  clang
  # Qt 6: core, widgets (tray), quick, controls, shapes, multimedia, svg
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-multimedia-dev qt6-svg-dev qt6-l10n-tools libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qtmultimedia qml6-module-qttest
  qml6-module-qt-labs-qmlmodels
  qml6-module-qt5compat-graphicaleffects qt6-qpa-plugins qt6-image-formats-plugins
  # the scene graph's window internals, to replace a window's renderer once the view settles
  qt6-base-private-dev qt6-declarative-private-dev
  # Qt's own texts in Chinese (file dialogs, standard buttons)
  qt6-translations-l10n
  # the interface's fonts: Chinese text, and emoji in colour (named in the font fallback)
  fonts-noto-cjk fonts-noto-color-emoji
  # storage, bundles, signatures, credential store
  libsqlite3-dev libzip-dev libsodium-dev minisign qtkeychain-qt6-dev
  # stand-in service
  libcpp-httplib-dev libqrencode-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  # tests and benchmarks: headless X, tray host, keyring, fonts, accessibility
  libbenchmark-dev xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools trayer
  at-spi2-core x11-utils xdotool imagemagick libxcb1-dev
  # the Debian package and its checks
  dpkg-dev desktop-file-utils file
  # the OpenGL scene graph under the virtual X server
  libgl1-mesa-dri libglx-mesa0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
