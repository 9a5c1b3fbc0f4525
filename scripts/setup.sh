#!/usr/bin/env bash
# Installs whatever the build and the tests need and is missing: Debian
# packages, the front end's npm packages and the whisper.cpp source. Safe to
# run again; when everything is present it only checks.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

DEBIAN_PACKAGES=(
  # build
  cmake g++ pkg-config ninja-build ccache make git curl ca-certificates python3
  # core libraries
  libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev libasio-dev libbrotli-dev libsodium-dev
  # desktop
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libx11-dev libxi-dev libxtst-dev librtaudio-dev libpulse-dev libjack-jackd2-dev sound-theme-freedesktop
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev xvfb xfwm4 xdotool x11-utils x11-xserver-utils
  imagemagick dbus dbus-x11 dunst pulseaudio pulseaudio-utils espeak-ng sox
  pocketsphinx pocketsphinx-en-us minisign chromium libnotify-bin
  xterm xfce4-terminal xkb-data x11-xkb-utils
  # an office application as a target: Writer and its GTK front end (without it, plain X11)
  libreoffice-writer libreoffice-gtk3
  # real applications the paste and the copy are tried in: a browser of each engine, an editor
  # of GTK and one of its own (Emacs with cua-mode publishes its copy late)
  firefox-esr emacs-gtk gedit
)

as_root() {
  if [[ "$(id -u)" -eq 0 ]]; then
    "$@"
  else
    sudo "$@"
  fi
}

missing_debian_packages() {
  local wanted=("${DEBIAN_PACKAGES[@]}")
  # A Node installed from elsewhere is kept; Debian's is only the fallback.
  if ! command -v node >/dev/null 2>&1; then
    wanted+=(nodejs npm)
  fi
  # One dpkg-query for all; a package it has never heard of is simply not listed.
  local installed
  installed="$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null | awk '$2 == "ii" { print $1 }' || true)"
  local package
  for package in "${wanted[@]}"; do
    if ! grep -qxF "$package" <<<"$installed"; then
      echo "$package"
    fi
  done
}

install_debian_packages() {
  local missing
  mapfile -t missing < <(missing_debian_packages)
  if [[ ${#missing[@]} -eq 0 ]]; then
    return
  fi
  echo "setup: installing Debian packages: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# node_modules is refreshed when the lock file changes; the stamp holds its hash.
install_frontend_packages() {
  local frontend="$repo_root/frontend"
  [[ -f "$frontend/package.json" ]] || return 0
  local lock="$frontend/package-lock.json"
  if [[ ! -f "$lock" ]]; then
    echo "setup: frontend/package-lock.json is missing; run 'npm install' in frontend/ and commit the lock file" >&2
    exit 1
  fi
  local stamp="$frontend/node_modules/.quendrava-lock-hash"
  local lock_hash
  lock_hash="$(sha256sum "$lock" | cut -d' ' -f1)"
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$lock_hash" ]]; then
    return
  fi
  echo "setup: installing frontend npm packages"
  (cd "$frontend" && npm ci --no-audit --no-fund)
  echo "$lock_hash" >"$stamp"
}

install_debian_packages
install_frontend_packages
"$repo_root/scripts/fetch-whisper.sh"
