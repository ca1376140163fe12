#!/bin/bash
# Builds the Debian packages from a clean copy of the tree (without their tests, which the
# build trees run), lints them, and installs them with apt-get into a fresh minimal Debian
# of this machine's release and package sources, where debian/tests/desktop and
# debian/tests/purge run. The base system is made once for each package list and kept in
# ZAG5_DEBOOTSTRAP_CACHE (/var/cache/zag5-debootstrap), with the packages apt downloaded,
# so that later runs need no network.
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: debootstrap and chroot need root; run this test as root"
  exit 77
fi
for tool in debootstrap dpkg-buildpackage lintian chroot; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (cmake/setup-debian.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zag5-clean-system.XXXXXX")
root=$scratch/root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
stage() {
  echo "--- $* ($(date +%T))"
}

# What a desktop user has anyway, and what xdg-mime needs to read the MIME database.
base_packages=(man-db xdg-utils libfile-mimeinfo-perl)
# The desktop checks' own tools, from their autopkgtest stanza ("@" is our packages).
check_packages=($(awk '/^Tests:/ { t = $2 } t == "desktop" && /^(Depends:|[ \t])/ { sub(/^Depends:/, ""); print }' \
  "$source_dir/debian/tests/control" | tr ',' '\n' | tr -d ' \t' | grep -v '^@$' | grep -v '^$'))
[ ${#check_packages[@]} -gt 0 ] || fail "no Depends in the desktop stanza of debian/tests/control"

stage "building the packages"
DEB_BUILD_OPTIONS="nocheck parallel=2" "$source_dir/packaging/build-deb.sh" "$scratch/debs" >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log"; fail "the packages did not build"; }
for package in libzag5-0 libzag5-dev zag5-common zag5-tools zag5-gdk-pixbuf python3-zag5 python3-zag5-dask; do
  ls "$scratch/debs/${package}_"*.deb >/dev/null 2>&1 || fail "no $package was built"
done

# A package for all architectures must not name this one's library folder (the plugin loads
# the library by its soname).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for deb in "$scratch"/debs/*_all.deb; do
  # grep -c reads the whole stream, so no early exit ends tar by SIGPIPE.
  lines=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - | grep -acF "$multiarch" || true)
  [ "$lines" = 0 ] || fail "$(basename "$deb") names $multiarch"
done

stage "lintian"
lintian --fail-on error "$scratch"/debs/*.changes >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian found errors"; }
grep -v '^running with root' "$scratch/lintian.log" || true

# This machine's Debian sources for its release, as apt sees them whatever their format.
. /etc/os-release
codename=$VERSION_CODENAME
arch=$(dpkg --print-architecture)
sources=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
  awk -v c="$codename" '$2 == c || index($2, c "-") == 1' | sort -u |
  awk '{ key = $1 " " $2; if (!(key in parts)) { order[++n] = key; parts[key] = $3 } else if (index(" " parts[key] " ", " " $3 " ") == 0) parts[key] = parts[key] " " $3 }
       END { for (i = 1; i <= n; i++) print "deb " order[i] " " parts[order[i]] }')
mirror=$(awk -v c="$codename" '$3 == c { print $2; exit }' <<<"$sources")
[ -n "$mirror" ] || fail "this machine's apt sources name no mirror for $codename"

cache=${ZAG5_DEBOOTSTRAP_CACHE:-/var/cache/zag5-debootstrap}
key=$(printf '%s\n' "$codename" "$arch" "${base_packages[*]}" "$sources" | sha256sum | cut -c1-16)
base=$cache/$codename-$arch-$key
mkdir -p "$cache"
(
  flock 9
  if [ ! -e "$base/complete" ]; then
    stage "making the base system in $base"
    rm -rf "$base"
    mkdir -p "$base/archives/partial"
    debootstrap --variant=minbase --include="$(IFS=,; echo "${base_packages[*]}")" \
      "$codename" "$base/root" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
      { tail -n 20 "$scratch/debootstrap.log"; rm -rf "$base"; exit 1; }
    echo "$sources" >"$base/root/etc/apt/sources.list"
    cp /etc/resolv.conf "$base/root/etc/resolv.conf"
    chroot "$base/root" apt-get update -q >"$scratch/update.log" 2>&1 ||
      { cat "$scratch/update.log"; rm -rf "$base"; exit 1; }
    chroot "$base/root" apt-get clean
    touch "$base/complete"
  fi
) 9>"$cache/lock" || fail "the base system could not be made"

stage "a fresh copy of the base system"
cp -a "$base/root" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
# The base keeps debootstrap's device nodes; terminals and shared memory come from mounts of
# its own.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounted+=("$root/dev/shm")
mount --bind "$base/archives" "$root/var/cache/apt/archives" && mounted+=("$root/var/cache/apt/archives")
mkdir -p "$root/tmp/debs" "$root/opt/zag5-source"
cp "$scratch"/debs/*.deb "$root/tmp/debs/"
rm -f "$root"/tmp/debs/*-dbgsym_*.deb
(cd "$source_dir" && tar -cf - debian/tests samples tests/install/consumer) | tar -C "$root/opt/zag5-source" -xf -
chmod -R a+rX "$root/opt/zag5-source"

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# Apt's lists in the cache may be older than the mirror; a failed download is tried again
# with fresh lists.
apt_install() {
  in_root apt-get install -y -q --no-install-recommends "$@" >"$scratch/apt.log" 2>&1 && return 0
  in_root apt-get update -q >>"$scratch/apt.log" 2>&1 &&
    in_root apt-get install -y -q --no-install-recommends "$@" >>"$scratch/apt.log" 2>&1 && return 0
  tail -n 30 "$scratch/apt.log"
  return 1
}

stage "apt-get install ./*.deb"
# Our packages first, so that only their own dependencies carry them.
apt_install $(cd "$root" && ls tmp/debs/*.deb | sed 's|^|./|') || fail "apt-get could not install the packages"
in_root sh -c 'cd / && z5 --version' >/dev/null || fail "z5 does not run after the install"
stage "the checks' tools: ${check_packages[*]}"
apt_install "${check_packages[@]}" || fail "apt-get could not install the checks' tools"

stage "debian/tests/desktop"
status=0
chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TMPDIR=/tmp \
  /opt/zag5-source/debian/tests/desktop || status=1
stage "debian/tests/dask"
chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TMPDIR=/tmp \
  /opt/zag5-source/debian/tests/dask || status=1
stage "debian/tests/purge"
in_root /opt/zag5-source/debian/tests/purge || status=1
[ "$status" -eq 0 ] || fail "checks failed on the clean system"
echo "clean system: all checks passed"
