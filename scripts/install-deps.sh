#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev libpng-dev libgif-dev libxml2-dev libglib2.0-dev
  binutils clang-format
  qpdf poppler-utils libjpeg-turbo-progs imagemagick emf2svg python3
  unzip zip p7zip-full libarchive-tools mutt
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  libbenchmark-dev
  libwxgtk3.2-dev xvfb xauth fonts-noto-cjk
  openbox xclip xdotool
  time desktop-file-utils librsvg2-bin python3-xlib x11-utils strace eatmydata
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
