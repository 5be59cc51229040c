#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  libcairo2-dev libpango1.0-dev libx11-dev fontconfig fonts-dejavu-core xvfb xauth
  clang libclang-rt-14-dev
  libasound2-dev libsndfile1-dev libfftw3-dev libsoxr-dev libebur128-dev
  sox libsox-fmt-all flac
  liblilv-dev lv2-dev swh-lv2 x42-plugins
  libxtst-dev xclip imagemagick xdotool x11-utils
  desktop-file-utils man-db
  librsvg2-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
