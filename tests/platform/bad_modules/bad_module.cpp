// bad_module.cpp: small modules that are each wrong in one way, built from
// this one file with a VARIANT_* definition, so the loader's checks can be
// seen to refuse them: a bad magic number, a fixup outside the data
// segment, an export the library lacks, a later platform version, and a
// start-up that fails. OKAY is the same module with nothing wrong.
#include "vantik/module_abi.h"

#ifndef MODULE_NAME
#error "build with MODULE_NAME and one VARIANT_* definition"
#endif

#if defined(VARIANT_BADMAGIC)
#define MAGIC 0x12345678u
#else
#define MAGIC VK_MODULE_MAGIC
#endif
#if defined(VARIANT_BADFIXUP)
#define FIXUP_OFFSET 6  // 6 + 4 bytes run past the 8-byte segment
#else
#define FIXUP_OFFSET 4
#endif
#if defined(VARIANT_NOEXPORT)
#define EXPORT_NAME "MISSING"
#else
#define EXPORT_NAME "ENTRYONE"
#endif
#if defined(VARIANT_NEWER)
#define VERSION 0x0400
#else
#define VERSION 0x030A
#endif
#if defined(VARIANT_FAILMAIN)
#define START_RESULT 0
#else
#define START_RESULT 1
#endif

extern "C" {

static BYTE data[8];
static const VKFIXUP fixups[] = {{FIXUP_OFFSET, 1}};
static const VKEXPORTDEF exports[] = {{1, EXPORT_NAME}};

VKAUTODATA VkAutomaticData = {data, sizeof data, fixups, 1};
// extern: a const object would otherwise stay inside this file.
extern const VKMODULEDEF VkModuleDefinition = {MAGIC, MODULE_NAME, "a module with one fault", VERSION, 0, nullptr, 0,
                                               exports, 1, nullptr, 0};

int16_t ENTRYONE(void) { return 1; }

int16_t VkLibEntry(HINSTANCE, WORD, WORD, LPSTR) { return START_RESULT; }

}  // extern "C"
