// font_libraries.cpp: FreeType and fontconfig, loaded the first time text
// is drawn instead of with the platform.
//
// Most runs draw no text (a sign, a recording, `vantik info`), and the two
// libraries with what they bring (expat, brotli, zlib...) cost every start
// of every program a millisecond of mapping and relocation. The platform
// therefore links neither: each call it makes is defined here, opens the
// library on first use (dlopen, by its versioned name) and goes on to the
// real function. These definitions are built into an archive whose names
// the platform keeps to itself (--exclude-libs), so they never stand in for
// the libraries' own names in anyone else's lookups.
//
// A library that cannot be opened makes every call fail as the library
// itself reports failure (an error code, a null result, FcFalse), which the
// text code already handles as "no font".
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <cstdarg>

#include "vantik/lazy_library.h"

#ifndef VANTIK_FREETYPE_SONAME
#define VANTIK_FREETYPE_SONAME "libfreetype.so.6"
#endif
#ifndef VANTIK_FONTCONFIG_SONAME
#define VANTIK_FONTCONFIG_SONAME "libfontconfig.so.1"
#endif

VK_LAZY_LIBRARY(Freetype, VANTIK_FREETYPE_SONAME)
VK_LAZY_LIBRARY(Fontconfig, VANTIK_FONTCONFIG_SONAME)

constexpr FT_Error kNoFreetype = FT_Err_Cannot_Open_Resource;

VK_FORWARD(Freetype, FT_Error, FT_Init_FreeType, (FT_Library * library), (library), kNoFreetype)
VK_FORWARD(Freetype, FT_Error, FT_New_Face, (FT_Library library, const char* path, FT_Long index, FT_Face* face),
           (library, path, index, face), kNoFreetype)
VK_FORWARD(Freetype, FT_Error, FT_Set_Pixel_Sizes, (FT_Face face, FT_UInt width, FT_UInt height), (face, width, height),
           kNoFreetype)
VK_FORWARD(Freetype, FT_Error, FT_Load_Char, (FT_Face face, FT_ULong code, FT_Int32 flags), (face, code, flags),
           kNoFreetype)
VK_FORWARD(Freetype, FT_Error, FT_Done_Face, (FT_Face face), (face), kNoFreetype)

VK_FORWARD(Fontconfig, FcPattern*, FcPatternCreate, (void), (), nullptr)
VK_FORWARD_VOID(Fontconfig, FcPatternDestroy, (FcPattern * p), (p))
VK_FORWARD(Fontconfig, FcBool, FcPatternAddString, (FcPattern * p, const char* object, const FcChar8* s), (p, object, s),
           FcFalse)
VK_FORWARD(Fontconfig, FcBool, FcPatternAddInteger, (FcPattern * p, const char* object, int i), (p, object, i), FcFalse)
VK_FORWARD(Fontconfig, FcBool, FcPatternAddBool, (FcPattern * p, const char* object, FcBool b), (p, object, b), FcFalse)
VK_FORWARD(Fontconfig, FcResult, FcPatternGetString, (const FcPattern* p, const char* object, int n, FcChar8** s),
           (p, object, n, s), FcResultNoMatch)
VK_FORWARD(Fontconfig, FcResult, FcPatternGetInteger, (const FcPattern* p, const char* object, int n, int* i),
           (p, object, n, i), FcResultNoMatch)
VK_FORWARD(Fontconfig, FcBool, FcConfigSubstitute, (FcConfig * config, FcPattern* p, FcMatchKind kind), (config, p, kind),
           FcFalse)
VK_FORWARD_VOID(Fontconfig, FcDefaultSubstitute, (FcPattern * p), (p))
VK_FORWARD(Fontconfig, FcPattern*, FcFontMatch, (FcConfig * config, FcPattern* p, FcResult* result), (config, p, result),
           nullptr)
VK_FORWARD(Fontconfig, FcFontSet*, FcFontList, (FcConfig * config, FcPattern* p, FcObjectSet* os), (config, p, os),
           nullptr)
VK_FORWARD_VOID(Fontconfig, FcFontSetDestroy, (FcFontSet * s), (s))
VK_FORWARD(Fontconfig, FcObjectSet*, FcObjectSetCreate, (void), (), nullptr)
VK_FORWARD(Fontconfig, FcBool, FcObjectSetAdd, (FcObjectSet * os, const char* object), (os, object), FcFalse)
VK_FORWARD_VOID(Fontconfig, FcObjectSetDestroy, (FcObjectSet * os), (os))

// FcFini only ends what was begun: it never opens the library to close it.
extern "C" void FcFini(void) {
  void* lib = ::dlopen(VANTIK_FONTCONFIG_SONAME, RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) return;
  if (auto real = vk::lazy::Real<void (*)()>(lib, "FcFini")) real();
  ::dlclose(lib);  // the reference RTLD_NOLOAD took; Fontconfig()'s stays
}

// Its arguments cannot be passed on as they are: the set is built from
// the two calls it stands for.
extern "C" FcObjectSet* FcObjectSetBuild(const char* first, ...) {
  FcObjectSet* set = FcObjectSetCreate();
  if (!set) return nullptr;
  va_list more;
  va_start(more, first);
  for (const char* object = first; object; object = va_arg(more, const char*)) {
    if (!FcObjectSetAdd(set, object)) {
      FcObjectSetDestroy(set);
      set = nullptr;
      break;
    }
  }
  va_end(more);
  return set;
}
