#!/usr/bin/env bash
# Builds the project on Debian 13 (trixie) and runs its unit and desktop tiers there, whatever
# release this machine runs: makes a minimal Debian 13 root with debootstrap, installs our build,
# run, test and benchmark rows in it with scripts/install-deps.sh (no virtual machine and no
# fuzzing rows: those tiers run on this machine only), builds a copy of the working tree with the
# ci preset (warnings are errors, the benchmarks included) and runs the unit and desktop labels
# in the root. Needs root (it re-runs itself through sudo) and the Debian archive.
#
#   scripts/test-debian13.sh
#
# Environment: DEBIAN13_MIRROR (default: the Debian archive that this machine's apt uses, else
# http://deb.debian.org/debian), DEBIAN13_ROOT (a folder to keep the root in and reuse on the
# next run; by default a fresh folder under /var/tmp, removed at the end).
# The last lines give each label's ctest summary and the run's time.
set -euo pipefail
# The root is a system tree that other users (the tests' nobody) must read, whatever the caller's mask.
umask 022
cd "$(dirname "$0")/.."
src=$PWD
suite=trixie

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "test-debian13: making and entering a root needs root, and sudo is not installed" >&2
    exit 1
  }
  exec sudo --preserve-env=CI,DEBIAN13_MIRROR,DEBIAN13_ROOT bash "$0" "$@"
fi
for tool in debootstrap chroot mount git; do
  command -v "$tool" >/dev/null || {
    echo "test-debian13: $tool is not installed (bash scripts/install-deps.sh test)" >&2
    exit 1
  }
done

# The Debian archive this machine already reaches: the first URI of its apt sources that ends
# in /debian, in the one-line or the deb822 format.
apt_uri() {
  local suffix=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    grep -Eo '(^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?|^URIs:[[:space:]]*)[a-z+]+://[^[:space:]]+' "$file" |
      grep -Eo '[a-z+]+://[^[:space:]]+' | sed 's,/*$,,' | grep -E "/$suffix\$" | head -n 1
  done | head -n 1
}
mirror=${DEBIAN13_MIRROR:-$(apt_uri debian)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(apt_uri debian-security)
security=${security:-${mirror%/debian}/debian-security}

keep=false
if [ -n "${DEBIAN13_ROOT:-}" ]; then
  root=$(realpath -m "$DEBIAN13_ROOT")
  keep=true
else
  root=$(mktemp -d /var/tmp/wiitarvo-debian13.XXXXXX)
fi
case $root in
  "$src" | "$src"/*) echo "test-debian13: the root ($root) may not lie inside the source tree" >&2; exit 2 ;;
esac
# mktemp makes the folder for root alone; as the root's "/", it must let the tests' other users
# (nobody) reach /tmp, as every system's / does.
mkdir -p "$root"
chmod 755 "$root"

mounted=()
cleanup() {
  local status=$? proc i
  # Whatever is still running in the root (an X server of a failed test) holds its mounts.
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" ||
      echo "test-debian13: cannot unmount ${mounted[i]}" >&2
  done
  if ! $keep; then
    if findmnt --list --noheadings --output TARGET | grep -q "^$root/"; then
      echo "test-debian13: something is still mounted under $root; left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
elapsed() { echo "$(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"; }
step() { echo "=== Debian 13: $* (at $(elapsed))"; }
step "root in $root from $mirror"
if [ -x "$root/usr/bin/apt-get" ] && grep -q '^13' "$root/etc/debian_version" 2>/dev/null; then
  echo "(reusing the root made before)"
else
  debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -n 30 "$root.debootstrap.log" >&2
    echo "test-debian13: debootstrap failed; the whole log: $root.debootstrap.log" >&2
    exit 1
  }
  rm -f "$root.debootstrap.log"
fi
# The release as it stands today: its point-release and security updates.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Packages start no services in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount_in() {  # TYPE SOURCE TARGET [OPTIONS]
  mkdir -p "$root$3"
  mount -t "$1" ${4:+-o "$4"} "$2" "$root$3"
  mounted+=("$root$3")
}
mount_in proc proc /proc
mount_in sysfs sysfs /sys ro
mount_in devpts devpts /dev/pts newinstance,ptmxmode=0666,mode=0620
mount_in tmpfs tmpfs /dev/shm mode=1777
mount_in tmpfs tmpfs /tmp mode=1777

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# A copy of the working tree as git sees it (tracked and new files, not the ignored ones): the
# build writes into its source folder, and CI starts from a fresh clone.
step "copying the source"
mkdir -p "$root/src"
# A kept root keeps its build folder, so that a second run builds only what changed: a file whose
# content changed gets the time of this copy (its time in the working tree may be older than the
# object file built from its previous content), an unchanged one keeps the time it had.
staging=$root/src.new
rm -rf "$staging"
mkdir -p "$staging"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null --files-from=- -cf - | tar -xf - -C "$staging"
(cd "$staging" && find . -type f -print0) | while IFS= read -r -d '' file; do
  if cmp -s "$staging/$file" "$root/src/$file" 2>/dev/null; then
    touch -r "$root/src/$file" "$staging/$file"
  else
    touch "$staging/$file"
  fi
done
find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
find "$staging" -mindepth 1 -maxdepth 1 -exec mv -t "$root/src" {} +
rmdir "$staging"

step "packages (scripts/install-deps.sh --without vm,fuzz,package test)"
in_root bash /src/scripts/install-deps.sh --without vm,fuzz,package test >"$root.apt.log" 2>&1 || {
  tail -n 30 "$root.apt.log" >&2
  echo "test-debian13: installing the packages failed; the whole log: $root.apt.log" >&2
  exit 1
}
rm -f "$root.apt.log"
# shellcheck disable=SC2016  # expanded in the root
in_root sh -c '. /etc/os-release && echo "$PRETTY_NAME"; g++ --version | head -n 1; cmake --version | head -n 1; qmake6 -query QT_VERSION 2>/dev/null | sed "s/^/Qt /"; clang-format --version'

step "ci build"
# shellcheck disable=SC2016
in_root sh -c 'cd /src && cmake --preset ci >/dev/null && cmake --build --preset ci -j "$(nproc)"'

summaries=()
for label in unit desktop; do
  step "$label tests"
  status=0
  in_root sh -c "cd /src && ctest --preset ci --no-tests=error -L '^$label\$'" | tee "$root/tmp/ctest-$label.log" ||
    status=$?
  summaries+=("$label: $(grep -E 'tests passed|No tests were found' "$root/tmp/ctest-$label.log" |
    tail -n 1)")
  [ "$status" -eq 0 ] || failed=true
done

echo "=== Debian 13 (trixie) summary"
printf '%s\n' "${summaries[@]}"
echo "time: $(elapsed)"
[ "${failed:-false}" = false ]
