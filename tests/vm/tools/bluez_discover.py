#!/usr/bin/python3
"""Discovers over BR/EDR through bluetoothd on the system bus for up to SECONDS and prints
"found <seen> <named> <name> <class>" once the device ADDRESS has a name (<seen>: seconds until
bluetoothd knew the device, from the inquiry; <named>: until it had its name, resolved once the
inquiry ends), else "not found" (or "seen <seen>" when it never got a name). Discovery lasts as
long as its client, so this client stays for it. Exit 0 either way, 2 on bad use."""
import sys
import time

import dbus

if len(sys.argv) != 3:
    sys.stderr.write("usage: bluez_discover.py SECONDS ADDRESS\n")
    sys.exit(2)
seconds = float(sys.argv[1])
path = "/org/bluez/hci0/dev_" + sys.argv[2].upper().replace(":", "_")
bus = dbus.SystemBus()
adapter = dbus.Interface(bus.get_object("org.bluez", "/org/bluez/hci0"), "org.bluez.Adapter1")
adapter.SetDiscoveryFilter({"Transport": "bredr"})
adapter.StartDiscovery()
start = time.monotonic()
found = None
seen = None
while time.monotonic() - start < seconds:
    try:
        props = dbus.Interface(bus.get_object("org.bluez", path), "org.freedesktop.DBus.Properties")
        device_class = props.Get("org.bluez.Device1", "Class")
        if seen is None:
            seen = time.monotonic() - start
        name = props.Get("org.bluez.Device1", "Name")
        found = "found %.1f %.1f %s 0x%06x" % (seen, time.monotonic() - start, name, device_class)
        break
    except dbus.exceptions.DBusException:
        time.sleep(0.1)
try:
    adapter.StopDiscovery()
except dbus.exceptions.DBusException:
    pass
print(found or ("seen %.1f" % seen if seen is not None else "not found"))
