#pragma once
// Report lengths from a raw HID report descriptor, counted the way Windows' HidP_GetCaps counts
// them, so that the link sizes its buffers the same on every system.
#include <cstdint>
#include <span>

#include "platform/Hid.h"

struct ReportDescriptorLengths {
  // Each length is the largest report of its kind in whole bytes plus one byte for the report
  // ID (Windows adds that byte even when the device numbers no reports); 0 when there is none.
  uint16_t InputReportByteLength = 0;
  uint16_t OutputReportByteLength = 0;
  uint16_t FeatureReportByteLength = 0;
  // True when any report carries a report ID. Without IDs Linux delivers reports without the
  // leading ID byte that Windows puts there.
  bool UsesReportIds = false;
  // False when the parser stopped early: an item cut short by the end of the data, a Pop
  // without a Push, Pushes nested too deep, or a report ID of 0. The lengths then cover only
  // the main items before that point.
  bool WellFormed = true;
};

ReportDescriptorLengths ScanReportDescriptor(std::span<const uint8_t> descriptor);
