#!/usr/bin/env python3
"""Writes the seed corpora under corpus/. Run again after changing it; the files are committed."""
import pathlib
import re

here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent


def write(target, name, data):
    folder = here / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


# ---- fuzz_report_mapping: records of [ReportLength][flags][bytes]; flags bit 0 motion on,
# bits 1-2 Two choice, bits 3-5 poll ticks.
def record(report, flags=0, length=None):
    return [len(report) if length is None else length, flags] + list(report)


def ticks(n):
    return n << 3


MOTION = 1
idle = record([0x30, 0x00, 0x00], ticks(1))
write("fuzz_report_mapping", "buttons-idle", idle)
write("fuzz_report_mapping", "cross-up-held", record([0x30, 0x08, 0x00], ticks(3)) + idle)
write("fuzz_report_mapping", "cross-diagonals",
      record([0x30, 0x09, 0x00], ticks(1)) + record([0x30, 0x06, 0x00], ticks(1)) + idle)
write("fuzz_report_mapping", "zoom-a-b", record([0x30, 0x00, 0x08], ticks(2))
      + record([0x30, 0x00, 0x04], ticks(2)) + idle)
write("fuzz_report_mapping", "minus-plus", record([0x30, 0x10, 0x10], ticks(2)) + idle)
write("fuzz_report_mapping", "one", record([0x30, 0x00, 0x02]))
write("fuzz_report_mapping", "two-grid", record([0x30, 0x00, 0x01]))
write("fuzz_report_mapping", "two-map", record([0x30, 0x00, 0x01], 1 << 1))
write("fuzz_report_mapping", "home", record([0x30, 0x00, 0x80]))
write("fuzz_report_mapping", "tilt-forward-and-back",
      record([0x31, 0x00, 0x00, 0x82, 0xA0, 0x82], MOTION | ticks(2))
      + record([0x31, 0x00, 0x00, 0x82, 0x86, 0x82], MOTION | ticks(1))
      + record([0x31, 0x00, 0x00, 0x82, 0x60, 0x82], MOTION | ticks(1))
      + record([0x31, 0x00, 0x00, 0x82, 0x82, 0x82], MOTION | ticks(1)))
write("fuzz_report_mapping", "tilt-sideways-then-buttons",
      record([0x31, 0x00, 0x00, 0x9A, 0x82, 0x82], MOTION | ticks(1))
      + record([0x31, 0x00, 0x00, 0x60, 0x82, 0x82], MOTION | ticks(1))
      + record([0x30, 0x02, 0x00], ticks(2)) + record([0x31, 0x00, 0x01, 0x82, 0x82, 0x82], MOTION))
# 0x33: buttons, accelerometer and 12 IR bytes (no IR spots: all 0xFF).
write("fuzz_report_mapping", "ir-report",
      record([0x33, 0x00, 0x00, 0x96, 0x6E, 0x82] + [0xFF] * 12, MOTION | ticks(1)))
write("fuzz_report_mapping", "length-past-buffer",
      record([0x31, 0x04, 0x00, 0x82, 0x82, 0x82] + [0x11] * 62, MOTION, length=255))
write("fuzz_report_mapping", "length-zero-and-one",
      record([0x31], MOTION, length=0) + record([0x31], MOTION, length=1))
write("fuzz_report_mapping", "status-report", record([0x20, 0x00, 0x00, 0x02, 0x00, 0x00, 0x64]))

# ---- fuzz_report_descriptor
header = (root / "tests/vm/WiimoteDescriptor.h").read_text()
body = header[header.index("{", header.index("kWiimoteReportDescriptor")):header.index("};")]
body = re.sub(r"//[^\n]*", "", body)
wiimote = [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]{2}", body)]
assert len(wiimote) == 217 and wiimote[-1] == 0xC0, len(wiimote)
write("fuzz_report_descriptor", "wiimote", wiimote)
boot_keyboard = [
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0]
write("fuzz_report_descriptor", "boot-keyboard", boot_keyboard)
boot_mouse = [
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
    0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0]
write("fuzz_report_descriptor", "boot-mouse", boot_mouse)
# Feature report, Push/Pop around a report ID, a long item, 4-byte data items.
write("fuzz_report_descriptor", "push-pop-feature-long-item", [
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0xA4, 0x85, 0x05, 0x97,
    0x20, 0x00, 0x00, 0x00, 0xB1, 0x02, 0xB4, 0x81, 0x02, 0xFE, 0x03, 0x10, 0x01, 0x02, 0x03,
    0x77, 0x10, 0x00, 0x00, 0x00, 0x91, 0x02, 0xC0])
write("fuzz_report_descriptor", "cut-short", wiimote[:100] + [0x95])
write("fuzz_report_descriptor", "report-id-zero", [0x75, 0x08, 0x95, 0x01, 0x85, 0x00, 0x81, 0x02])
write("fuzz_report_descriptor", "huge-sizes", [0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0x81, 0x02, 0x85, 0x02, 0x81, 0x02])

# ---- fuzz_settings_file: [control][value length][value][content]; control bits 0-1 the key,
# bits 2-4 zero for a real file write and read.
def ini(content, value, key=0, real_file=True):
    value = value.encode() if isinstance(value, str) else value
    content = content.encode() if isinstance(content, str) else content
    return bytes([key | (0 if real_file else 4), len(value)]) + value + content


write("fuzz_settings_file", "windows-crlf", ini(
    "[SET1]\r\nC1_00=0\r\nC1_01=1\r\nC2_01=C:\\Program Files\\Google\\Google Earth Pro\\client\\googleearth.exe\r\n",
    "1"))
write("fuzz_settings_file", "comments-and-sections", ini(
    "; written by hand\n[Window]\nC1_00=9\nLeft=100\n\n[SET1]\n# motion\n c1_00 = 1 \n"
    "C2_01=/usr/bin/google-earth-pro\n\n; next\n[Tail]\nx=y", "/opt/google/earth/pro/google-earth-pro", key=2))
write("fuzz_settings_file", "bom-hex-numbers", ini(
    "\xEF\xBB\xBF[set1]\nC1_01=0x1\nC1_00=-0\n", "0xFFFFFFFF", key=1, real_file=False))
write("fuzz_settings_file", "value-with-line-break", ini(
    "[SET1]\r\nC1_00=5", "path\r\n[SET1]\r\nC1_00=7", key=2))
write("fuzz_settings_file", "empty-file", ini("", "  spaced  value  ", key=2))
write("fuzz_settings_file", "no-final-line-break-cr", ini("[Other]\na=b\r", "2147483647", key=0))
write("fuzz_settings_file", "nul-and-equals", ini(b"[SET1]\nC2_01=a=b\x00c\n[SET1]\nC2_01=second\n",
                                                  b"x=\x00y", key=2, real_file=False))
write("fuzz_settings_file", "unclosed-section", ini("[SET1\nC1_00=1\n[SET1] trailing\nC1_01=+12\n",
                                                    "-2147483648", key=1))
# Found by the fuzzer: a key inserted ahead of a last line without a line break.
write("fuzz_settings_file", "insert-before-unterminated-last-line",
      ini("[SET1]\r\nC1\r\nC15", "path\r\n[SET1]\r\nC1_00=7", key=2))

# ---- fuzz_hidraw_input: byte 0 bit 0 clear for reads over a FIFO (bit 1 report IDs, bits 2-7 the
# canary), set for HID_ID text. Read operations: 0 read of 1 + n bytes, 2 write n bytes, 4 wait,
# 6 cancel, 7 close the writer.
def reads(uses_ids, *ops, canary_bits=0):
    return bytes([(2 if uses_ids else 0) | canary_bits << 2]) + b"".join(bytes(op) for op in ops)


def read(length):
    return [0, length - 1]


def send(*report):
    return [2, len(report)] + list(report)


WAIT, CANCEL, HANG_UP = [4], [6], [7]
write("fuzz_hidraw_input", "numbered-report", reads(
    True, read(22), WAIT, send(0x30, 0x00, 0x08), WAIT, read(22), send(0x20, 0x01), WAIT))
write("fuzz_hidraw_input", "unnumbered-report-gets-zero", reads(
    False, read(9), send(0x02, 0x00, 0x04), WAIT, read(4), send(0x01, 0x02, 0x03, 0x04), WAIT,
    canary_bits=5))
# A 1-byte buffer has room for the added ID byte only: the report waits for the next read.
write("fuzz_hidraw_input", "length-one", reads(False, read(1), send(0x30), WAIT, read(2), WAIT,
                                               read(1), WAIT))
write("fuzz_hidraw_input", "numbered-length-one", reads(True, read(1), send(0x30, 0x00), WAIT,
                                                        read(1), WAIT, read(1), WAIT))
write("fuzz_hidraw_input", "longer-than-buffer", reads(
    False, send(*range(1, 41)), read(8), WAIT, read(16), WAIT, read(256), WAIT, canary_bits=9))
write("fuzz_hidraw_input", "hang-up-after-report", reads(
    True, read(22), send(0x30, 0x00, 0x00), HANG_UP, WAIT, read(22), WAIT, read(22), WAIT))
write("fuzz_hidraw_input", "cancel-then-read", reads(
    True, read(22), CANCEL, send(0x30, 0x00, 0x00), WAIT, read(22), WAIT, CANCEL, WAIT))
write("fuzz_hidraw_input", "empty-write-and-replaced-read", reads(
    False, read(22), send(), WAIT, read(3), send(0x31, 0x00, 0x00, 0x82, 0x82, 0x82), WAIT,
    HANG_UP, send(0x20), WAIT, WAIT))


def hid_id(text):
    return b"\x01" + (text.encode() if isinstance(text, str) else text)


write("fuzz_hidraw_input", "hid-id-remote", hid_id("0005:0000057E:00000306"))
write("fuzz_hidraw_input", "hid-id-lower-case-newline", hid_id("0003:0000046d:0000C52B\n"))
write("fuzz_hidraw_input", "hid-id-vendor-too-wide", hid_id("0005:0001057E:00000306"))
write("fuzz_hidraw_input", "hid-id-empty-field", hid_id("0005::00000306"))
write("fuzz_hidraw_input", "hid-id-four-fields", hid_id("0005:0000057E:00000306:1"))
write("fuzz_hidraw_input", "hid-id-nine-digits", hid_id("000000005:57E:306 \t\r\n"))
write("fuzz_hidraw_input", "hid-id-signs-and-spaces", hid_id(" 5:+57E:-306\x00"))
