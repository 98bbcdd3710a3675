#!/usr/bin/env bash
# Installs every Debian package the project needs. Does nothing when all are present.
set -euo pipefail
packages=(
  cmake g++ make pkg-config python3 git
  libgtest-dev libgmock-dev libbenchmark-dev
  libtinyxml-dev libcurl4-openssl-dev libsndfile1-dev
  libcairo2-dev libfreetype-dev libx11-dev libxtst-dev fonts-roboto fonts-roboto-unhinted fonts-dejavu-core
  xvfb openbox x11-utils
  ardour libebur128-dev espeak-ng sox openssl ca-certificates
  clang clang-format-14 libclang-rt-14-dev
  zenity xdg-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
