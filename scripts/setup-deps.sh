#!/usr/bin/env bash
# Installs every Debian package that Vintra, its tests and benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  libgl-dev libcpp-httplib-dev zlib1g-dev libsqlite3-dev
  python3 python3-openpyxl
  # the deployment files' test reads the Kubernetes Job
  python3-yaml
  xvfb xauth
  # ./dev.sh package: the .deb's library dependencies come from dpkg-shlibdeps
  dpkg-dev file
  # Qt's own dialogs and buttons in the installation's language
  qt6-translations-l10n
  # the desktop's mail program for the bug report (xdg-mime, xdg-open)
  xdg-utils
  # the window on a virtual display: screenshots and bench/window-wait-cpu.sh
  openbox xdotool imagemagick fonts-wqy-microhei
  # results in PostgreSQL (libpq) and the tests' own server
  libpq-dev postgresql
  # job lists run as a Slurm array: the tests' single-node cluster
  slurmctld slurmd slurm-client munge
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
