#!/usr/bin/env bash
# Installs the Debian 12 packages Kymodex needs to build, run and test.
# Uses sudo when not run as root. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 libgl-dev
  libpng-dev zlib1g-dev libusb-1.0-0-dev libcomedi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-scipy fonts-dejavu-core xdg-utils
  locales  # locale sources: the settings tests compile a German locale
  # the field's own readers that tests check our outputs with
  python3-numpy python3-mne libreoffice-writer-nogui poppler-utils umockdev libedf-dev iproute2
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# sudo drops the caller's environment, so the front end is passed explicitly.
APT=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ] || [ "${KX_FORCE_APT_UPDATE:-0}" = 1 ]; then
  "${APT[@]}" update
  "${APT[@]}" install -y --no-install-recommends "${packages[@]}"
fi
