/* The gdk-pixbuf loader module for ZAG5 pictures: GTK programs open .Z5 files through the
 * library's load from memory, so no temporary file is ever made. */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "codec/zag5.h"

#include <string.h>

/* Holds one incremental load from beginLoad until stopLoad frees it. The bytes pile up untouched
   in between, so the three callbacks can run only once stopLoad decodes them. */
typedef struct {
  GdkPixbufModuleSizeFunc sizeFunc;
  GdkPixbufModulePreparedFunc preparedFunc;
  GdkPixbufModuleUpdatedFunc updatedFunc;
  gpointer userData;
  GByteArray* bytes;
} LoadState;

/* Result 0 marks a failure found by this module itself and leaves out the library's message in
   parentheses. */
static void setLoadError(GError** error, int code, const char* reason, int16_t result) {
  if (result)
    g_set_error(error, GDK_PIXBUF_ERROR, code, "Cannot load the ZAG5 picture: %s (%s)", reason, LoadMessage(result));
  else
    g_set_error(error, GDK_PIXBUF_ERROR, code, "Cannot load the ZAG5 picture: %s", reason);
}

/* The library decodes what a cut file still holds; a viewer should say the file is damaged
 * instead of showing a picture with parts missing. */
static gboolean checkWhole(const HeaderRecord* record, size_t length, GError** error) {
  const BlockEntry* end;
  int i;
  if (record->width == 0 || record->height == 0) {
    setLoadError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the picture is empty", 0);
    return FALSE;
  }
  /* The end of each block is summed in 64 bits so that a large position and length cannot wrap
     round and pass. A block at 1000 with length 200 needs a file of at least 1200 bytes; ending
     exactly at the last byte is accepted. */
  for (i = 0; i < record->blockCount; ++i) {
    if ((uint64_t)record->blocks[i].position + record->blocks[i].length > length) {
      setLoadError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is truncated", 0);
      return FALSE;
    }
  }
  /* The entry after the last counted block is read too: its position marks a point that 8 more
     bytes must follow, so position 5000 needs a file of at least 5008 bytes. */
  end = &record->blocks[record->blockCount];
  if ((uint64_t)end->position + 8 > length) {
    setLoadError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is truncated", 0);
    return FALSE;
  }
  return TRUE;
}

/* Sorts library results into the error codes GTK programs can act on; the library's own message
   goes along with each. decodeImage also passes kResultOpenFailed when the header cannot be read. */
static void setResultError(GError** error, int16_t result) {
  switch (result) {
    case kResultNoMemory:
      setLoadError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture", result);
      break;
    case kResultUnsupported:
      setLoadError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "a depth or block type that cannot be decoded", result);
      break;
    case kResultOpenFailed:
    case kResultBadData:
      setLoadError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "not a ZAG5 file, or its header is damaged", result);
      break;
    default:
      setLoadError(error, GDK_PIXBUF_ERROR_FAILED, "the library failed", result);
      break;
  }
}

/* Copies the picture row by row into a new pixbuf, which the caller owns. The picture stays the
   caller's to free, on failure as well. */
static GdkPixbuf* pixbufOfPicture(MemoryHandle picture, GError** error) {
  DibInfo dib;
  GdkPixbuf* pixbuf;
  guchar* pixels;
  PixelWord* row;
  int rowstride, x, y;
  GetDibInfo(picture, &dib);
  pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, dib.width, dib.height);
  row = g_try_new(PixelWord, dib.width);
  /* Either allocation may have succeeded alone, so both are undone here; g_free accepts null. */
  if (!pixbuf || !row) {
    if (pixbuf) g_object_unref(pixbuf);
    g_free(row);
    setLoadError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture", 0);
    return NULL;
  }
  pixels = gdk_pixbuf_get_pixels(pixbuf);
  rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  for (y = 0; y < dib.height; ++y) {
    /* The cast keeps the product out of int: row 40000 with a rowstride of 60000 lies 2400000000
       bytes in, beyond a 32-bit int. Rows are stepped by rowstride because it may exceed 3 *
       width. */
    guchar* out = pixels + (gsize)y * rowstride;
    GetDibRow(picture, 0, (uint32_t)y, row, (uint32_t)dib.width);
    for (x = 0; x < dib.width; ++x) {
      /* A pixel word holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x123456 is
         stored as 0x12, 0x34, 0x56. */
      out[3 * x] = (guchar)(row[x] >> 16);
      out[3 * x + 1] = (guchar)(row[x] >> 8);
      out[3 * x + 2] = (guchar)row[x];
    }
  }
  g_free(row);
  return pixbuf;
}

/* The picture of a whole file image; `state` may be null (a load from a FILE). NULL and an
 * error, or NULL without one when the caller's size function asked for no picture. */
static GdkPixbuf* decodeImage(const guint8* bytes, size_t length, LoadState* state, GError** error) {
  /* The header is read on its own first, so that a damaged file or a declined size is settled
     before the costly decoding. */
  MemoryHandle header = ReadHeaderRecordFromMemory(bytes, length);
  const HeaderRecord* record;
  LoadInfo info;
  GdkPixbuf* pixbuf;
  int16_t result;
  gboolean whole;
  gint width, height;
  if (!header) {
    setResultError(error, kResultOpenFailed);
    return NULL;
  }
  record = (const HeaderRecord*)BlockLock(header);
  whole = checkWhole(record, length, error);
  /* The sizes are copied out while the block is locked, because the record is gone once the header
     is freed. */
  width = record->width;
  height = record->height;
  BlockUnlock(header);
  FreeHeaderRecord(header);
  if (!whole) return NULL;
  if (state && state->sizeFunc) {
    /* The callback may change both numbers, but only a zero matters here: it ends the load without
       an error. Any other size is not used, and the picture is decoded at its full size. */
    state->sizeFunc(&width, &height, state->userData);
    if (width == 0 || height == 0) return NULL;
  }
  memset(&info, 0, sizeof info);
  result = LoadPictureFromMemory(bytes, length, &info, kFlagSynchronous, NULL);
  if (result != kResultOk) {
    setResultError(error, result);
    return NULL;
  }
  /* The comment is not passed on, yet it belongs to this caller and must be freed; a null handle
     is ignored. */
  FreeGlobalBlock(info.comment);
  pixbuf = pixbufOfPicture(info.picture, error);
  FreeGlobalBlock(info.picture);
  return pixbuf;
}

static gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                          GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
  LoadState* state = g_new0(LoadState, 1);
  (void)error;
  state->sizeFunc = sizeFunc;
  state->preparedFunc = preparedFunc;
  state->updatedFunc = updatedFunc;
  state->userData = userData;
  state->bytes = g_byte_array_new();
  return state;
}

/* A ZAG5 file is decoded from its whole image: the block directory comes first, but each
 * block's length is known only from its entry, and the library decodes from memory. */
static gboolean loadIncrement(gpointer context, const guchar* buf, guint size, GError** error) {
  LoadState* state = context;
  (void)error;
  g_byte_array_append(state->bytes, buf, size);
  return TRUE;
}

/* Does all the work of an incremental load, then frees the state whatever the outcome, so the
   context must not be used afterwards. */
static gboolean stopLoad(gpointer context, GError** error) {
  LoadState* state = context;
  /* The error is kept in a local because `error` may be null, and because a null pixbuf alone does
     not tell a failure from a picture the size function declined. The latter still returns TRUE. */
  GError* failure = NULL;
  GdkPixbuf* pixbuf = decodeImage(state->bytes->data, state->bytes->len, state, &failure);
  gboolean ok = failure == NULL;
  if (pixbuf) {
    if (state->preparedFunc) state->preparedFunc(pixbuf, NULL, state->userData);
    if (state->updatedFunc)
      state->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), state->userData);
    /* Drops this function's own reference; a callback that wants to keep the pixbuf must have
       taken one. */
    g_object_unref(pixbuf);
  }
  if (failure) g_propagate_error(error, failure);
  g_byte_array_unref(state->bytes);
  g_free(state);
  return ok;
}

/* Reads the whole file and decodes it without a LoadState, so no callback is involved and the
   pixbuf goes straight to the caller. */
static GdkPixbuf* loadFile(FILE* file, GError** error) {
  GByteArray* bytes = g_byte_array_new();
  guint8 buffer[65536];
  size_t got;
  GdkPixbuf* pixbuf = NULL;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) g_byte_array_append(bytes, buffer, (guint)got);
  /* fread returns 0 both at the end of the file and on an error; without this test a half-read
     file would be reported as truncated. */
  if (ferror(file))
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "Cannot load the ZAG5 picture: the file cannot be read");
  else
    pixbuf = decodeImage(bytes->data, bytes->len, NULL, error);
  g_byte_array_unref(bytes);
  return pixbuf;
}

/* GdkPixbuf looks these two functions up by name when it opens the module, so they must keep their
   names and stay exported. */
G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->load = loadFile;
  module->begin_load = beginLoad;
  module->stop_load = stopLoad;
  module->load_increment = loadIncrement;
}

/* The header at the start, or after a 128-byte prefix ('x': any byte, ' ': this byte). */
#define ANY_16 "xxxxxxxxxxxxxxxx"
#define ANY_128 ANY_16 ANY_16 ANY_16 ANY_16 ANY_16 ANY_16 ANY_16 ANY_16
/* A match at the very start scores 100, one after the prefix 90. A null mask asks for every byte
   to match; in the second pattern the mask skips 128 bytes and then compares four. The null entry
   ends the list. */
static GdkPixbufModulePattern signature[] = {
    {(char*)"Z5DT", NULL, 100},
    {(char*)ANY_128 "Z5DT", (char*)ANY_128 "    ", 90},
    {NULL, NULL, 0},
};
static gchar* mimeTypes[] = {(gchar*)"image/x-zag5", NULL};
static gchar* extensions[] = {(gchar*)"z5", NULL};

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  info->name = (gchar*)"zag5";
  info->signature = signature;
  info->description = (gchar*)"ZAG5 picture";
  info->mime_types = mimeTypes;
  info->extensions = extensions;
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
}
