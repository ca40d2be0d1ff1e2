// model_reader.h: how the host reads a control model out of a module's
// automatic data segment.
//
// A model (MODEL in vbcdk.h) names everything else by near addresses, 16-bit
// offsets into the same segment: the class and default names, the property
// list (WORD entries ending in 0, each a standard-property marker or the
// address of a PROPINFO record), the property records with their names and
// value texts, and the event list. ReadModel checks every address, every text
// and every list against the segment's bounds and the record's own rules
// before it believes any of it; it reads nothing outside the span it is given
// and never follows the control procedure address (the caller resolves it).
//
// Errors: a malformed model is a result with a reason that says which field
// or record is wrong and why.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantik/host.hpp"
#include "vantik/vbcdk.h"

namespace vk::host {

struct ModelInfo {
  WORD version = 0;
  DWORD flags = 0;
  FARPROC ctlproc = 0;
  WORD classStyle = 0;
  DWORD windowStyle = 0;
  WORD cbCtlExtra = 0;
  WORD idBmpPalette = 0;
  std::string className;
  std::string defaultName;  // the class name if the model gives none
  std::vector<PropertyInfo> properties;
  std::vector<std::string> events;  // event names in list order
  BYTE nDefProp = 0;
  BYTE nDefEvent = 0;
  BYTE nValueProp = 0;
  WORD usCtlVersion = 0;
};

struct ModelReadResult {
  std::optional<ModelInfo> model;  // set when the model is sound
  std::string reason;              // why it was refused, otherwise
};

// Reads the model that starts at byte modelOffset of segment.
[[nodiscard]] ModelReadResult ReadModel(std::span<const BYTE> segment, size_t modelOffset);

// The host's name of standard property n, or nullptr if the host has no
// standard property n.
[[nodiscard]] const char* StandardPropertyName(int n);

// Bytes a value of data type `type` takes in the data area (0: unknown type).
[[nodiscard]] int DataTypeWidth(int type);

}  // namespace vk::host
