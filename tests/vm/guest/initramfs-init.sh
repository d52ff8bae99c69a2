#!/bin/sh
# /init of the test machine's initramfs (busybox). Its only job is to reach the
# host's root file system over virtio-9p and hand over to guest/init.sh there: the
# guest then runs the host's own udev, kmod and freshly built binaries, so nothing
# has to be copied into an image. switch_root (not chroot) because systemd-udevd
# refuses to run inside a chroot.
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1

halt_now() {
    echo "vm-initramfs: $*"
    poweroff -f
}

# Some of these may be built into the kernel; insmod failing on those is fine.
for m in $(cat /modules/order); do
    [ -f "/modules/$m.ko" ] && insmod "/modules/$m.ko" 2>/dev/null
done

mkdir -p /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=524288 hostroot /newroot ||
    halt_now "cannot mount the host root over 9p"

mkdir -p /results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 results /results ||
    halt_now "cannot mount the results share"
[ -f /results/env ] || halt_now "the results share has no env file"
. /results/env

# The shared root is read-only: give the guest private writable places. A source or
# build tree below one of them (a CI checkout in /tmp, say) would be hidden by the
# tmpfs, so it is bind-mounted aside first and put back on top afterwards.
mkdir -p /keep
: >/keep/list
i=0
for p in "$BUILD_DIR" "$SRC_DIR" "$TOOLS"; do
    case "$p" in
        /tmp/* | /run/* | /root/*)
            i=$((i + 1))
            mkdir -p "/keep/$i"
            mount --bind "/newroot$p" "/keep/$i" && echo "$i $p" >>/keep/list
            ;;
    esac
done
for d in tmp run root; do
    mount -t tmpfs -o mode=0755 tmpfs "/newroot/$d" || halt_now "cannot mount tmpfs on /$d"
done
chmod 1777 /newroot/tmp
while read -r i p; do
    mkdir -p "/newroot$p" && mount --move "/keep/$i" "/newroot$p" ||
        halt_now "cannot put $p back"
done </keep/list
mkdir -p /newroot/run/vmtest
mount --move /results /newroot/run/vmtest

mount --move /dev /newroot/dev
mount --move /proc /newroot/proc
mount --move /sys /newroot/sys
exec switch_root /newroot /bin/bash "$VM_GUEST_INIT"
