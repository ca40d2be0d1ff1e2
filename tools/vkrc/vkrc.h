// vkrc.h: the resource compiler's pieces, as a library so that tests can
// drive them without running the tool.
//
// vkrc reads a module definition (.def) and a resource script (.rc), checks
// both, and writes one C++ source that defines the module's
// `VkModuleDefinition`: its name, description, platform version, heap,
// segments, exports and the compiled resource block (resource_format.h).
//
// Errors: every function that reads input returns false and sets `error` to
// one line "file:line:column: what is wrong" (or "file: what is wrong" for a
// whole file); on failure the generated source is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk::rc {

struct Segment {
  std::string name;
  uint16_t kind = 0;   // VK_SEG_CODE or VK_SEG_DATA
  uint16_t flags = 0;  // VK_SEGF_*
  uint32_t size = 0;
};

struct Export {
  uint16_t ordinal = 0;
  std::string name;
};

struct ModuleDef {
  std::string name;
  std::string description;
  uint16_t expectedVersion = 0x030A;
  uint16_t heapSize = 0;
  std::vector<Segment> segments;  // code, automatic data, then SEGMENTS in order
  std::vector<Export> exports;    // in the order of the file
};

struct Resource {
  uint16_t type = 0;
  uint16_t id = 0;   // when name is empty
  std::string name;  // upper case, or empty for a numbered resource
  std::vector<uint8_t> data;
};

// Parses a module definition. `path` names the file in messages.
[[nodiscard]] bool ParseDef(const std::string& path, const std::string& text, ModuleDef* def, std::string* error);

// Compiles a resource script. Files it names are read relative to
// `baseDir`; each file read is appended to `dependencies`.
[[nodiscard]] bool CompileRc(const std::string& path, const std::string& text, const std::string& baseDir,
                             std::vector<Resource>* resources, std::vector<std::string>* dependencies,
                             std::string* error);

// A .bmp file as an RT_BITMAP (the packed bitmap without its file header).
// `what` names the file in messages.
[[nodiscard]] bool BitmapFromBmpFile(const std::string& what, const std::vector<uint8_t>& file,
                                     std::vector<uint8_t>* dib, std::string* error);

struct IconImage {
  uint8_t width = 0, height = 0, colours = 0;
  uint16_t planes = 0, bits = 0;
  std::vector<uint8_t> data;  // the image: header, colours, XOR, AND
};
// The images of an .ico file, each checked to lie inside the file.
[[nodiscard]] bool IconFromIcoFile(const std::string& what, const std::vector<uint8_t>& file,
                                   std::vector<IconImage>* images, std::string* error);

// The resource block in the layout of resource_format.h.
[[nodiscard]] std::vector<uint8_t> PackResources(const std::vector<Resource>& resources);

// The generated C++ source that defines VkModuleDefinition.
[[nodiscard]] std::string EmitSource(const ModuleDef& def, const std::vector<uint8_t>& block);

// Little-endian writers of the compiled layouts.
inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// `s` in ASCII upper case: names and keywords of both files compare so.
[[nodiscard]] std::string Upper(std::string s);

// Reads a whole file; false (with a message naming it) if it cannot.
[[nodiscard]] bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace vk::rc
