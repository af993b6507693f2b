#!/usr/bin/env bash
# Installs the Debian 12 packages the client, its tests and its tools need; with "fuzz", also
# the compiler and runtime of the libFuzzer targets (the normal build never needs clang). Xvfb is
# the X server the tests and benchmarks that start the real client on X draw on; libXtst sends
# them real key presses and clicks.
# As root it runs apt-get; otherwise it prints the command and fails when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-positioning-dev libqt6positioning6-plugins
  qt6-webengine-dev qt6-pdf-dev libgl-dev
  libsqlite3-dev libxml2-dev zlib1g-dev nettle-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus
  gnome-keyring
  fonts-dejavu-core
  # Emoji and Chinese, Japanese and Korean text: Qt falls back to them where DejaVu has no glyph.
  fonts-noto-color-emoji fonts-noto-cjk
  xdg-utils
  xvfb libxtst-dev
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
