/*
 * Converts between a picture's packed RGB bytes and PNG or QOI data held in memory, through
 * libpng's simplified interface and the single-header QOI library. The encoders return an empty
 * vector on failure and the decoders return false. The decoders hand back pixels alone, so a
 * caller that needs the dimensions must already know them.
 */
#include "bench/peers.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

std::vector<uint8_t> EncodePng(const BenchPicture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // A libpng macro, so image and size are passed by name. It makes a trial write without a buffer
  // to learn the size, which means the picture is compressed twice.
  if (!png_image_write_get_memory_size(image, size, 0, picture.rgb.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

bool DecodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>* rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  // Set after the begin call, which fills in the PNG's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::vector<uint8_t> EncodeQoi(const BenchPicture& picture) {
  qoi_desc desc{static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 3, QOI_SRGB};
  int length = 0;
  void* encoded = qoi_encode(picture.rgb.data(), &desc, &length);
  if (!encoded) return {};
  std::vector<uint8_t> out(static_cast<uint8_t*>(encoded), static_cast<uint8_t*>(encoded) + length);
  std::free(encoded);
  return out;
}

bool DecodeQoi(const std::vector<uint8_t>& qoi, std::vector<uint8_t>* rgb) {
  qoi_desc desc;
  void* decoded = qoi_decode(qoi.data(), static_cast<int>(qoi.size()), &desc, 3);
  if (!decoded) return false;
  uint8_t* bytes = static_cast<uint8_t*>(decoded);
  rgb->assign(bytes, bytes + static_cast<size_t>(desc.width) * desc.height * 3);
  std::free(decoded);
  return true;
}
