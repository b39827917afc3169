#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine. Safe to run again:
# packages already present are skipped, npm packages are restored from the lockfile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev lld patch
  # core libraries
  libfmt-dev libexpected-dev nlohmann-json3-dev libspdlog-dev libssl-dev openssl uuid-dev
  libbrotli-dev brotli libicu-dev libtbb-dev libcpp-httplib-dev libcurl4-openssl-dev
  libsodium-dev
  # the transform of tone matching
  libkissfft-dev
  # documents
  libzip-dev libexpat1-dev libpugixml-dev
  # fonts: FreeType reads font files, fontconfig lists the installed ones
  libfreetype-dev libfontconfig-dev
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # audio devices (the sound server's client library) and the lock-free rings
  libpulse-dev libboost-dev
  # media; the web view plays H.264 pictures through GStreamer's libav decoders
  ffmpeg gstreamer1.0-libav
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox webkit2gtk-driver
  x11-utils xdotool imagemagick
  libebur128-dev python3 python3-xlwt locales
  # independent writers of exchange packages (encrypted and streamed archives)
  zip unzip zlib1g-dev
  # the tests' tiny speech models are written by Debian's Python with NumPy, their ONNX
  # graphs with its onnx module; the translation tokenizer is checked against an
  # independent Unigram tokenizer
  python3-numpy python3-onnx python3-sentencepiece python3-protobuf
  # a font file the interface-font journey adds
  fonts-dejavu-core
  # a private sound server for the audio tests (tests/audio/pulse-rig.sh)
  pulseaudio pulseaudio-utils
)
# The web build needs Node.js with npm; a machine that already has a Node.js with its own
# npm keeps it (Debian's separate npm package conflicts with such builds).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web view takes its language from the C locale: the Ukrainian start is tested under
# uk_UA.UTF-8, which a fresh machine does not have.
if ! locale -a 2>/dev/null | grep -qi '^uk_UA\.utf-\?8$'; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo sed -i 's/^# *\(uk_UA.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^uk_UA.UTF-8 UTF-8' /etc/locale.gen || echo 'uk_UA.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi

# The web application's build and test tools, pinned by its lockfile.
if [ ! -f "$root/web/node_modules/.package-lock.json" ] ||
   ! cmp -s "$root/web/package-lock.json" "$root/web/.installed-lock.json"; then
  (cd "$root/web" && npm ci --no-audit --no-fund)
  cp "$root/web/package-lock.json" "$root/web/.installed-lock.json"
fi

# Native libraries that come through the npm registry (sources and prebuilt .so files).
# Install scripts stay off: only the files the build names are used.
if [ ! -f "$root/deps/node_modules/.package-lock.json" ] ||
   ! cmp -s "$root/deps/package-lock.json" "$root/deps/.installed-lock.json"; then
  (cd "$root/deps" && npm ci --ignore-scripts --no-audit --no-fund)
  cp "$root/deps/package-lock.json" "$root/deps/.installed-lock.json"
fi
