// Put in front of libjpeg's own header for JUCE's JPEG loader under MinGW.
// The loader includes jpeglib.h inside its own namespace and then names
// `boolean` from that namespace. libjpeg declares `boolean` only when
// Windows' rpcndr.h has not already declared it globally, which it has here,
// so it is declared in the loader's namespace first, as the same type.
#pragma once

typedef unsigned char boolean;
#define HAVE_BOOLEAN

#include_next <jpeglib.h>
