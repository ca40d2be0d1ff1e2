// model_reader_fuzz.cpp: the host's reader of control models over an
// arbitrary data segment. The input is a 16-bit little-endian model offset
// followed by the segment (at most 64 KB, as a real one). ReadModel must
// either refuse with a reason or give a model whose texts and lists it read
// from inside the segment; AddressSanitizer checks the reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "vantik/model_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2 + 65536) return -1;  // not a segment a module could have
  const size_t offset = data[0] | (data[1] << 8);
  const std::span<const BYTE> segment(data + 2, size - 2);
  vk::host::ModelReadResult r = vk::host::ReadModel(segment, offset);
  if (!r.model) {
    if (r.reason.empty()) {
      std::fprintf(stderr, "model_reader_fuzz: a refused model has no reason\n");
      std::abort();
    }
    return 0;
  }
  // Texts taken from the segment are shorter than it.
  size_t total = r.model->className.size() + r.model->defaultName.size();
  for (const vk::host::PropertyInfo& p : r.model->properties) {
    total += p.name.size();
    for (const std::string& t : p.valueTexts) total += t.size();
    if (p.standard) {
      if (!vk::host::StandardPropertyName(p.standardNumber)) std::abort();
    } else if (vk::host::DataTypeWidth(p.dataType) <= 0) {
      std::fprintf(stderr, "model_reader_fuzz: property %s has a type of no width\n", p.name.c_str());
      std::abort();
    }
  }
  for (const std::string& e : r.model->events) total += e.size();
  if (r.model->className.empty()) std::abort();
  (void)total;
  return 0;
}
