# shellcheck shell=bash
# Sourced by test.sh and run.sh: installs with apt what the build and the tests need on a
# Debian 12 machine, and nothing that is already installed.

ZAG5_PACKAGES=(
  cmake g++ make libgtest-dev libpng-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine32:i386 wine64 xvfb xauth fonts-ipafont-gothic xdotool
  imagemagick libqoi-dev python3-skimage clang-14 libclang-rt-14-dev
  zip unzip xclip
  pkgconf libgdk-pixbuf-2.0-dev shared-mime-info xdg-utils libfile-mimeinfo-perl python3-pil man-db
  python3-matplotlib time
  emscripten nodejs
  chromium chromium-driver python3-selenium python3-numpy
  python3-dask python3-distributed
  debhelper dh-python dpkg-dev lintian debootstrap
)
# npm comes with some Node.js builds and as a package of its own with Debian's.
command -v npm >/dev/null || ZAG5_PACKAGES+=(npm)

package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing_packages() {
  local package
  for package in "${ZAG5_PACKAGES[@]}"; do
    package_installed "$package" || echo "$package"
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup-debian.sh: installing packages needs root: $*" >&2
    return 1
  fi
}

install_dependencies() {
  local missing
  mapfile -t missing < <(missing_packages)
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  # wine32 comes from the i386 archive, which a fresh amd64 machine does not list yet.
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
