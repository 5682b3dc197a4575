#!/usr/bin/env bash
# Installs what building and testing Brindle needs on Debian 12.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config perl
      qt6-base-dev libqt6opengl6-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libxcb1-dev
      libgtest-dev googletest libbenchmark-dev
      qt6-svg-dev
      # A desktop theme that offers its own file dialogs, for the test of
      # the file choosers under it.
      qt6-gtk-platformtheme
      xvfb xauth xdg-utils fonts-dejavu-core
      # mkfs.ext2, for the writers' tests on a full file system without
      # fallocate.
      e2fsprogs)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
