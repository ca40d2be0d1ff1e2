// gif_library.cpp: giflib, opened when the first GIF is written instead of
// with the program (lazy_library.h): most runs write none.
//
// Without the library EGifOpen fails as giflib's own would when it cannot
// open its output, and GifErrorString says that the library is missing.
#include <gif_lib.h>

#include <cstdlib>

#include "vantik/lazy_library.h"

#ifndef VANTIK_GIF_SONAME
// A build may define another name, but it must be a string literal, because GifErrorString joins
// it to the literals on either side.
#define VANTIK_GIF_SONAME "libgif.so.7"
#endif

VK_LAZY_LIBRARY(Giflib, VANTIK_GIF_SONAME)

extern "C" GifFileType* EGifOpen(void* userPtr, OutputFunc writeFunc, int* Error) {
  // The lookup runs on the first call only, once even when threads race, and its result is kept. A
  // null is kept too, so a failed lookup is not tried again by later calls.
  static const auto real = vk::lazy::Real<GifFileType* (*)(void*, OutputFunc, int*)>(Giflib(), "EGifOpen");
  if (real) return real(userPtr, writeFunc, Error);
  // GifWriter::Open hands this code to GifErrorString, so with the default name its message ends
  // "cannot write the GIF: the GIF library libgif.so.7 could not be loaded".
  if (Error) *Error = E_GIF_ERR_OPEN_FAILED;
  return nullptr;
}
extern "C" const char* GifErrorString(int ErrorCode) {
  static const auto real = vk::lazy::Real<const char* (*)(int)>(Giflib(), "GifErrorString");
  // Without the library the code is ignored and every one gives this text. With it, giflib's
  // answer passes through, null included, which GifError in the writer replaces with the code's
  // number.
  return real ? real(ErrorCode) : "the GIF library " VANTIK_GIF_SONAME " could not be loaded";
}
// The parentheses keep each list, commas and all, one macro argument; the second list must repeat
// the first's names in order. The last argument is a failure value that fits the return type:
// GIF_ERROR, 0 or nullptr. GifWriter makes these calls only after EGifOpen has succeeded.
VK_FORWARD(Giflib, int, EGifCloseFile, (GifFileType * GifFile, int* ErrorCode), (GifFile, ErrorCode), GIF_ERROR)
VK_FORWARD_VOID(Giflib, EGifSetGifVersion, (GifFileType * GifFile, const bool gif89), (GifFile, gif89))
VK_FORWARD(Giflib, int, EGifPutScreenDesc,
           (GifFileType * GifFile, const int GifWidth, const int GifHeight, const int GifColorRes, const int GifBackGround,
            const ColorMapObject* GifColorMap),
           (GifFile, GifWidth, GifHeight, GifColorRes, GifBackGround, GifColorMap), GIF_ERROR)
VK_FORWARD(Giflib, int, EGifPutImageDesc,
           (GifFileType * GifFile, const int GifLeft, const int GifTop, const int GifWidth, const int GifHeight,
            const bool GifInterlace, const ColorMapObject* GifColorMap),
           (GifFile, GifLeft, GifTop, GifWidth, GifHeight, GifInterlace, GifColorMap), GIF_ERROR)
VK_FORWARD(Giflib, int, EGifPutExtensionLeader, (GifFileType * GifFile, const int GifExtCode), (GifFile, GifExtCode),
           GIF_ERROR)
VK_FORWARD(Giflib, int, EGifPutExtensionBlock, (GifFileType * GifFile, const int GifExtLen, const void* GifExtension),
           (GifFile, GifExtLen, GifExtension), GIF_ERROR)
VK_FORWARD(Giflib, int, EGifPutExtensionTrailer, (GifFileType * GifFile), (GifFile), GIF_ERROR)
VK_FORWARD(Giflib, int, EGifPutExtension,
           (GifFileType * GifFile, const int GifExtCode, const int GifExtLen, const void* GifExtension),
           (GifFile, GifExtCode, GifExtLen, GifExtension), GIF_ERROR)
VK_FORWARD(Giflib, int, EGifPutCodeNext, (GifFileType * GifFile, const GifByteType* GifCodeBlock), (GifFile, GifCodeBlock),
           GIF_ERROR)
VK_FORWARD(Giflib, size_t, EGifGCBToExtension, (const GraphicsControlBlock* GCB, GifByteType* GifExtension),
           (GCB, GifExtension), 0)
VK_FORWARD(Giflib, ColorMapObject*, GifMakeMapObject, (int ColorCount, const GifColorType* ColorMap), (ColorCount, ColorMap),
           nullptr)
VK_FORWARD_VOID(Giflib, GifFreeMapObject, (ColorMapObject * Object), (Object))
