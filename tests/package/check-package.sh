#!/usr/bin/env bash
# Builds the Debian package in a build folder (cpack) and checks what it holds: the program,
# the desktop entry and its fields, the icon in every size, the declared dependencies, and
# nothing of the stand-in service or the tests.
# Usage: check-package.sh <build folder> <version>
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
failures=0
checks=0
check() { # check <description> <command...>
  local what=$1
  shift
  checks=$((checks + 1))
  if ! "$@"; then
    echo "FAIL: $what" >&2
    failures=$((failures + 1))
  fi
}

cmake --build "$build" --target yunque >/dev/null || { echo "FAIL: the program does not build" >&2; exit 1; }
out="$build/package"
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
  cat "$out/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb=$(ls "$out"/*.deb)
check "one package named yunque_${version}_<arch>.deb" [ "$(basename "$deb")" = "yunque_${version}_$(dpkg --print-architecture).deb" ]

listing=$(dpkg-deb -c "$deb")
paths=$(awk '{print $6}' <<<"$listing" | sed 's|^\./|/|')
has() { grep -qx "$1" <<<"$paths"; }
check "the program in /usr/bin" has /usr/bin/yunque
check "the program is executable" grep -Eq '^-rwxr-xr-x .* \./usr/bin/yunque$' <<<"$listing"
check "the desktop entry" has /usr/share/applications/cn.yunque.canvas.desktop
for size in 16 24 32 48 64 128 256 512; do
  check "the ${size}px icon" has "/usr/share/icons/hicolor/${size}x${size}/apps/cn.yunque.canvas.png"
done
check "the scalable icon" has /usr/share/icons/hicolor/scalable/apps/cn.yunque.canvas.svg
check "no stand-in service" bash -c "! grep -qi 'service' <<<\"\$0\"" "$paths"
check "no tests, benchmarks, headers or static libraries" \
  bash -c "! grep -Eq '/tst_|bench|\\.h$|\\.a$|/include/' <<<\"\$0\"" "$paths"
check "only /usr/bin and /usr/share" bash -c "! grep -Ev '^/usr/?$|^/usr/(bin|share)(/|$)' <<<\"\$0\" | grep -q ." "$paths"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: yunque" [ "$(field Package)" = yunque ]
check "Version: $version" [ "$(field Version)" = "$version" ]
check "Section: graphics" [ "$(field Section)" = graphics ]
depends=$(field Depends)
for package in libc6 libqt6core6 libqt6gui6 libqt6quick6 libqt6widgets6 libsqlite3-0 \
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts \
  qml6-module-qtmultimedia qt6-translations-l10n; do
  check "depends on $package" grep -Eq "(^|, )$package( |,|$)" <<<"$depends"
done
check "recommends the GTK file dialogs" grep -q qt6-gtk-platformtheme <<<"$(field Recommends)"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
entry="$unpacked/usr/share/applications/cn.yunque.canvas.desktop"
key() { sed -n "s/^$1=//p" "$entry"; }
check "entry Type" [ "$(key Type)" = Application ]
check "entry Name" [ "$(key Name)" = 云雀工坊 ]
check "entry Exec takes an address" [ "$(key Exec)" = "yunque %u" ]
check "entry Icon" [ "$(key Icon)" = cn.yunque.canvas ]
check "entry Categories" grep -q '^Graphics;' <<<"$(key Categories)"
check "entry names the window class the program sets" [ "$(key StartupWMClass)" = cn.yunque.canvas ]
check "entry handles yunque:// addresses" grep -q 'x-scheme-handler/yunque;' <<<"$(key MimeType)"
if command -v desktop-file-validate >/dev/null; then
  check "entry passes desktop-file-validate" desktop-file-validate "$entry"
fi
for size in 16 24 32 48 64 128 256 512; do
  icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/cn.yunque.canvas.png"
  check "icon $size is ${size}x${size}" [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ]
done
check "the packaged program is stripped" bash -c "! file -L \"\$0\" | grep -q 'with debug_info'" "$unpacked/usr/bin/yunque"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
