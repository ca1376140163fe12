/* Opens a picture through gdk-pixbuf as a GTK program does, twice: from the file, and fed to
 * a GdkPixbufLoader a few bytes at a time. Prints the format it was read as and writes the
 * pixels as a binary PPM; exits with 3 and the GError for a file gdk-pixbuf refuses. */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdio.h>
#include <string.h>

static int fail(const char* how, GError* error) {
  printf("error %s: %s %d %s\n", how, g_quark_to_string(error->domain), error->code, error->message);
  g_error_free(error);
  return 3;
}

static gboolean samePixels(GdkPixbuf* a, GdkPixbuf* b) {
  int y, width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
  if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b)) return FALSE;
  for (y = 0; y < height; ++y)
    if (memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
               gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b), (size_t)width * 3) != 0)
      return FALSE;
  return TRUE;
}

int main(int argc, char** argv) {
  GError* error = NULL;
  GdkPixbuf* pixbuf;
  GdkPixbufLoader* loader;
  GdkPixbufFormat* format;
  gchar* contents;
  gsize length, at;
  gchar** mimeTypes;
  gchar** extensions;
  FILE* out;
  int y;
  if (argc != 3) return 2;
  pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!pixbuf) return fail("file", error);

  if (!g_file_get_contents(argv[1], &contents, &length, &error)) return fail("read", error);
  loader = gdk_pixbuf_loader_new();
  for (at = 0; at < length; at += 7)
    if (!gdk_pixbuf_loader_write(loader, (const guchar*)contents + at, MIN(7, length - at), &error)) return fail("write", error);
  if (!gdk_pixbuf_loader_close(loader, &error)) return fail("close", error);
  g_free(contents);
  if (!samePixels(pixbuf, gdk_pixbuf_loader_get_pixbuf(loader))) {
    printf("the incremental load differs\n");
    return 1;
  }
  format = gdk_pixbuf_loader_get_format(loader);
  mimeTypes = gdk_pixbuf_format_get_mime_types(format);
  extensions = gdk_pixbuf_format_get_extensions(format);
  printf("format %s '%s' %s %s\n", gdk_pixbuf_format_get_name(format), gdk_pixbuf_format_get_description(format),
         mimeTypes[0], extensions[0]);
  g_strfreev(mimeTypes);
  g_strfreev(extensions);
  g_object_unref(loader);

  out = fopen(argv[2], "wb");
  if (!out) return 1;
  fprintf(out, "P6\n%d %d\n255\n", gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
  for (y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
    fwrite(gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf), 3, (size_t)gdk_pixbuf_get_width(pixbuf), out);
  fclose(out);
  g_object_unref(pixbuf);
  return 0;
}
