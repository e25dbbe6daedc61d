// Writes the window icon as a PNG for the desktop's icon theme.
#include <cstdio>

#include "app/default_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_icon <out.png>\n");
    return 2;
  }
  GdkPixbuf* icon = vexa3d::default_icon();
  GError* error = nullptr;
  if (!gdk_pixbuf_save(icon, argv[1], "png", &error, nullptr)) {
    std::fprintf(stderr, "write_icon: %s\n", error->message);
    return 1;
  }
  return 0;
}
