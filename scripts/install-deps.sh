#!/usr/bin/env bash
# Installs what Flenmark needs to build, test and run, and nothing that is already there.
# Safe to run again: every step checks first.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-svg-dev
  nlohmann-json3-dev libcli11-dev
  fonts-liberation2 fonts-dejavu-core
  clang libclang-rt-14-dev
  locales
  xvfb xauth imagemagick xdotool openbox x11-utils
  xdg-utils desktop-file-utils appstream
  libcanberra-dev libasound2-dev libglib2.0-dev gsettings-desktop-schemas sound-theme-freedesktop
  dpkg-dev fakeroot lintian help2man
  parallel openssh-server openssh-client rsync
  dbus-daemon
  at-spi2-core python3-pyatspi
)

# bench/codecs/compare.sh measures on real footage: vtest.avi of the OpenCV examples.
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(opencv-doc bc)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale proves that numbers never follow the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  else
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
fi
