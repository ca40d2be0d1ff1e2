// lazy_library.h: a system library's calls made through stand-ins that open
// the library on first use (dlopen, by its versioned name) instead of with
// the program, and go on to the real function.
//
// Most runs never make some of the calls (a GIF, a PNG read, the broker),
// and each library linked in costs every start its mapping, relocation and
// symbol lookups: the broker's alone brought TLS and two thousand lookups.
// A file of stand-ins names its library with VK_LAZY_LIBRARY and defines
// each call the program makes with VK_FORWARD or VK_FORWARD_VOID, with the
// declaration's own parameters (the compiler checks them against the
// library's header). The stand-ins must not be seen by anyone else's lookups:
// in a shared library put them in an archive whose names the library keeps
// to itself (--exclude-libs); the program exports none of its names.
//
// A library that cannot be opened makes every call fail as the library
// itself reports failure (an error code, a null result), which the callers
// handle already.
#pragma once

#include <dlfcn.h>

namespace vk::lazy {

// Never closed: what the library made lives until the program ends.
inline void* Open(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// The real `name` in `lib` as a pointer of the type of our own definition.
template <class F>
F Real(void* lib, const char* name) {
  return lib ? reinterpret_cast<F>(::dlsym(lib, name)) : nullptr;
}

}  // namespace vk::lazy

// Defines FN(), the library `soname`, opened by its first call.
#define VK_LAZY_LIBRARY(FN, SONAME)                    \
  namespace {                                          \
  void* FN() {                                         \
    static void* const lib = ::vk::lazy::Open(SONAME); \
    return lib; /* null if it is not there */          \
  }                                                    \
  }

// Each definition finds its real function once. FAIL is what the call gives
// when the library is not there.
#define VK_FORWARD(LIB, RET, NAME, PARAMS, ARGS, FAIL)                        \
  extern "C" RET NAME PARAMS {                                               \
    static const auto real = ::vk::lazy::Real<RET(*) PARAMS>(LIB(), #NAME);  \
    return real ? real ARGS : FAIL;                                          \
  }
#define VK_FORWARD_VOID(LIB, NAME, PARAMS, ARGS)                              \
  extern "C" void NAME PARAMS {                                              \
    static const auto real = ::vk::lazy::Real<void(*) PARAMS>(LIB(), #NAME); \
    if (real) real ARGS;                                                     \
  }
