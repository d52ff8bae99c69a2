#!/usr/bin/env bash
# Runs the real-kernel test tier: boots Debian's kernel once in qemu on a tiny
# initramfs, shares this machine's / read-only into it, runs every
# tests/vm/cases/*.sh there and reports "N passed, N failed".
#
#   tests/vm/run-vm-tests.sh BUILD_DIR [CASE_FILTER...]   run all cases, or those whose
#                                                          file name contains a filter
#   tests/vm/run-vm-tests.sh --shell BUILD_DIR            a root shell in the machine
#
# Environment: VM_TIMEOUT (whole machine, seconds, default 420), VM_CASE_TIMEOUT
# (per case, default 120), VM_KERNEL (a /boot/vmlinuz-* to boot), VM_TOOLS (where
# virtual_remote, evdev_keys and hidraw_io are), VM_MEMORY (MiB, default 1024).
# Exit 0 when every case passed, 1 otherwise, 77 when this machine lacks qemu or a
# kernel (see scripts/deps/vm.txt).
set -euo pipefail

shell=0
if [ "${1:-}" = --shell ]; then
    shell=1
    shift
fi
if [ $# -lt 1 ]; then
    sed -n '2,15p' "$0" >&2
    exit 2
fi

BUILD_DIR=$(realpath "$1")
shift
SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VM_DIR=$SRC_DIR/tests/vm
TOOLS=$(realpath -m "${VM_TOOLS:-$BUILD_DIR/tests/vm/tools}")
VM_TIMEOUT=${VM_TIMEOUT:-420}
VM_CASE_TIMEOUT=${VM_CASE_TIMEOUT:-120}
VM_MEMORY=${VM_MEMORY:-1024}

skip() {
    echo "vm tier skipped: $*" >&2
    exit 77
}

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (bash scripts/install-deps.sh)"
[ -x /bin/busybox ] || skip "busybox-static is not installed"
[ -x /lib/systemd/systemd-udevd ] || skip "udev is not installed"

# The guest loads modules from this machine's /lib/modules, so the kernel must
# come with its modules.
kernel=${VM_KERNEL:-}
if [ -z "$kernel" ]; then
    for k in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
        if [ -f "/lib/modules/${k#/boot/vmlinuz-}/modules.dep" ]; then
            kernel=$k
            break
        fi
    done
fi
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no readable /boot/vmlinuz-* with modules (install linux-image-amd64)"
kver=${kernel#/boot/vmlinuz-}

for tool in virtual_remote evdev_keys hidraw_io; do
    if [ ! -x "$TOOLS/$tool" ]; then
        echo "vm tier: $TOOLS/$tool is missing; build it first:" >&2
        echo "  cmake --build $BUILD_DIR --target virtual_remote evdev_keys hidraw_io" >&2
        exit 1
    fi
done

# --- initramfs, cached per kernel and rebuilt when its recipe changes ---------
cache=$BUILD_DIR/tests/vm/cache
initramfs=$cache/initramfs-$kver.cpio.gz
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
         netfs fscache 9pnet 9pnet_virtio 9p)

build_initramfs() {
    local root file
    root=$(mktemp -d)
    mkdir -p "$root"/{bin,dev,proc,sys,newroot,modules}
    cp /bin/busybox "$root/bin/busybox"
    for applet in sh mount insmod mkdir switch_root cat poweroff echo chmod sleep; do
        ln -s busybox "$root/bin/$applet"
    done
    mknod "$root/dev/console" c 5 1 2>/dev/null || true
    : >"$root/modules/order"
    for m in "${modules[@]}"; do
        file=$(modinfo -k "$kver" -n "$m" 2>/dev/null || true)
        case "$file" in
            "" | "(builtin)") continue ;;  # built in, nothing to load
            *.ko) cp "$file" "$root/modules/$m.ko" ;;
            *.ko.xz) xz -dc "$file" >"$root/modules/$m.ko" ;;
            *.ko.zst) zstd -qdc "$file" >"$root/modules/$m.ko" ;;
            *.ko.gz) gzip -dc "$file" >"$root/modules/$m.ko" ;;
            *) echo "vm tier: cannot unpack module $file" >&2; rm -rf "$root"; return 1 ;;
        esac
        echo "$m" >>"$root/modules/order"
    done
    install -m 0755 "$VM_DIR/guest/initramfs-init.sh" "$root/init"
    mkdir -p "$cache"
    (cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$initramfs.tmp"
    mv "$initramfs.tmp" "$initramfs"
    rm -rf "$root"
}

if [ ! -s "$initramfs" ] || [ "$VM_DIR/guest/initramfs-init.sh" -nt "$initramfs" ] ||
    [ "${BASH_SOURCE[0]}" -nt "$initramfs" ]; then
    echo "vm tier: building $initramfs"
    build_initramfs
fi

# --- the run directory: the guest's only writable window to this machine -----
run=$BUILD_DIR/tests/vm/run
rm -rf "$run"
mkdir -p "$run/artifacts"

cases=()
# VM_CASES_DIR lets the benchmarks run their own cases in the same machine.
for c in "${VM_CASES_DIR:-$VM_DIR/cases}"/*.sh; do
    [ -e "$c" ] || continue
    if [ $# -gt 0 ]; then
        match=0
        for f in "$@"; do
            case "$(basename "$c")" in *"$f"*) match=1 ;; esac
        done
        [ "$match" = 1 ] || continue
    fi
    cases+=("$c")
done
if [ "$shell" = 0 ] && [ ${#cases[@]} -eq 0 ]; then
    echo "vm tier: no case matches: $*" >&2
    exit 1
fi

{
    printf 'VM_GUEST_INIT=%q\n' "$VM_DIR/guest/init.sh"
    printf 'BUILD_DIR=%q\n' "$BUILD_DIR"
    printf 'SRC_DIR=%q\n' "$SRC_DIR"
    printf 'TOOLS=%q\n' "$TOOLS"
    printf 'VM_CASES=%q\n' "${cases[*]:-}"
    printf 'VM_CASE_TIMEOUT=%q\n' "$VM_CASE_TIMEOUT"
    printf 'VM_SHELL=%q\n' "$shell"
} >"$run/env"

# --- boot ------------------------------------------------------------------
accel=(-accel "${VM_ACCEL:-tcg,thread=multi}")
cpus=$(nproc)
[ "$cpus" -gt 2 ] && cpus=2

# A standard VGA card gives the Wayland case a display (the kernel's bochs driver); nothing shows it.
qemu=(qemu-system-x86_64 -nodefaults -no-user-config -no-reboot -display none -vga std
      "${accel[@]}" -cpu max -smp "$cpus" -m "$VM_MEMORY"
      -kernel "$kernel" -initrd "$initramfs"
      -append "console=ttyS0 panic=-1 loglevel=4 mitigations=off no_timer_check 8250.nr_uarts=1"
      -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap
      -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot
      -fsdev local,id=results,path="$run",security_model=none,multidevs=remap
      -device virtio-9p-pci,fsdev=results,mount_tag=results)

if [ "$shell" = 1 ]; then
    exec "${qemu[@]}" -serial mon:stdio
fi

echo "vm tier: booting $kver, ${#cases[@]} case(s), machine timeout ${VM_TIMEOUT}s"
started=$(date +%s%3N)
set +e
timeout -k 10 "$VM_TIMEOUT" "${qemu[@]}" -serial stdio >"$run/console.log" 2>&1 </dev/null
qemu_rc=$?
set -e
elapsed=$(($(date +%s%3N) - started))

# --- report ----------------------------------------------------------------
passed=0
failed=0
for c in "${cases[@]}"; do
    name=$(basename "$c" .sh)
    line=$(grep -m1 "^$name " "$run/results" 2>/dev/null || true)
    verdict=$(echo "$line" | awk '{print $2}')
    echo "=== $name: ${verdict:-NOT RUN} $(echo "$line" | awk '$4 != "" {print "(" $4 " ms, exit " $3 ")"}')"
    [ -f "$run/$name.log" ] && sed 's/^/    /' "$run/$name.log"
    if [ "$verdict" = PASS ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done

if [ ! -f "$run/booted" ]; then
    echo "vm tier: the machine never finished booting; console:" >&2
    tail -n 60 "$run/console.log" | sed 's/^/    /' >&2
elif ! grep -q '^VMDONE' "$run/console.log"; then
    echo "vm tier: the machine did not finish (qemu exit $qemu_rc); console tail:" >&2
    tail -n 30 "$run/console.log" | sed 's/^/    /' >&2
fi
[ "$qemu_rc" = 124 ] && echo "vm tier: the machine hit its ${VM_TIMEOUT}s timeout" >&2
# A machine that did not come to its end is a failure even when every case it ran passed.
if ! grep -q '^VMDONE' "$run/console.log"; then
    failed=$((failed + 1))
fi

boot=$(cat "$run/booted" 2>/dev/null || echo "?")
echo "vm tier: machine booted (udev settled) at ${boot}s guest uptime; whole run $((elapsed / 1000)).$(printf '%03d' $((elapsed % 1000)))s; logs in $run"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
