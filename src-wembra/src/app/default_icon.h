// The window icon: 32 x 32 RGBA drawn at start.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vexa3d {

GdkPixbuf* default_icon();

}  // namespace vexa3d
