/*
 * module_abi.h: what a module (a shared library the platform loads by name)
 * provides to the platform's loader.
 *
 * A module file is <NAME>.DLL in the module search path, a shared library
 * whose platform calls (win16.h) and host calls are left undefined and bound
 * when it is loaded. It defines three C symbols besides its exports:
 *
 * - `VkModuleDefinition`, made by the resource compiler from the module's
 *   definition file and resource script: name, description, the platform
 *   version it is marked for, its segments and local heap, the exports with
 *   their ordinals, and the compiled resources.
 * - `VkAutomaticData`, from the module's own code: its automatic data
 *   segment (the constant records and texts that near addresses point into)
 *   and the far-address fixups the loader writes into it.
 * - `VkLibEntry`, the module's start-up (from the module runtime): it
 *   prepares the local heap with LocalInit and calls the module's LibMain.
 *
 * Exports are found with dlsym by their names in the definition; GetProcAddress
 * answers only for the names and ordinals the definition lists.
 */
#ifndef VANTIK_MODULE_ABI_H
#define VANTIK_MODULE_ABI_H

#include "vantik/win16.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VK_MODULE_MAGIC 0x314D4B56u /* "VKM1" */

/* Segment kinds and flags of the definition file. */
#define VK_SEG_CODE 1
#define VK_SEG_DATA 2
#define VK_SEGF_MOVEABLE 0x0001
#define VK_SEGF_PRELOAD 0x0002
#define VK_SEGF_SHARED 0x0004
#define VK_SEGF_AUTODATA 0x0008 /* the automatic data segment (DGROUP) */

typedef struct VKSEGMENTDEF {
  WORD kind;  /* VK_SEG_CODE or VK_SEG_DATA */
  WORD flags; /* VK_SEGF_* */
  DWORD size; /* bytes; 0 for code */
} VKSEGMENTDEF;

typedef struct VKEXPORTDEF {
  WORD ordinal;
  LPCSTR name;
} VKEXPORTDEF;

typedef struct VKMODULEDEF {
  DWORD magic;          /* VK_MODULE_MAGIC */
  LPCSTR name;          /* module name, e.g. "VANTIK" */
  LPCSTR description;   /* the DESCRIPTION text */
  WORD expectedVersion; /* platform version the module is marked for, 0x030A */
  WORD heapSize;        /* local heap in the automatic data segment */
  const VKSEGMENTDEF *segments;
  WORD segmentCount;
  const VKEXPORTDEF *exports;
  WORD exportCount;
  const BYTE *resources; /* compiled resources, see resource_format.h */
  DWORD resourcesSize;
} VKMODULEDEF;

/* The loader writes the 32-bit far address of export `ordinal` at byte
 * `offset` of the automatic data segment before the start-up runs. */
typedef struct VKFIXUP {
  WORD offset;
  WORD ordinal;
} VKFIXUP;

typedef struct VKAUTODATA {
  BYTE *base; /* the automatic data segment; near addresses are offsets in it */
  WORD size;
  const VKFIXUP *fixups;
  WORD fixupCount;
} VKAUTODATA;

typedef int16_t (*VKLIBENTRY)(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, LPSTR lpszCmdLine);

#ifdef __cplusplus
}
#endif

#endif /* VANTIK_MODULE_ABI_H */
