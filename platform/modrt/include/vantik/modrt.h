/*
 * modrt.h: what a module's own code needs from the module runtime.
 *
 * A module is a shared library built with hidden visibility, so that only
 * what it means to export is seen by the loader. Mark each export (the names
 * its .def lists, and VkAutomaticData) with VK_EXPORT:
 *
 *   VK_EXPORT LRESULT LUMAROCTLPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
 *
 * The runtime's start-up, VkLibEntry, prepares the module's local heap with
 * LocalInit(wDataSeg, 0, cbHeapSize) and then calls the module's LibMain,
 * whose result decides whether the load succeeds. LibMain is the module's
 * own (not exported); a module without one loads as if it returned 1.
 */
#ifndef VANTIK_MODRT_H
#define VANTIK_MODRT_H

#include "vantik/module_abi.h"
#include "vantik/win16.h"

#ifdef __cplusplus
#define VK_EXTERN_C extern "C"
#else
#define VK_EXTERN_C
#endif

#define VK_EXPORT VK_EXTERN_C __attribute__((visibility("default")))

/* The module's initialisation, called once by VkLibEntry. */
VK_EXTERN_C int16_t LibMain(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, LPSTR lpszCmdLine);

/* The start-up the loader calls. */
VK_EXPORT int16_t VkLibEntry(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, LPSTR lpszCmdLine);

#endif /* VANTIK_MODRT_H */
