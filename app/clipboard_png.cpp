#include "app/clipboard_png.h"

#include "image/dib.h"
#include "image/dib_layout.h"

#include <windows.h>
#include <wincodec.h>

#include <vector>

namespace {
// Releases a COM object at the end of its scope.
template <typename T>
struct Owned {
  T* object = nullptr;
  ~Owned() {
    if (object) object->Release();
  }
  T** out() { return &object; }
  T* operator->() const { return object; }
};

// The component's objects live in a COM apartment of the thread; one that is already there,
// of either kind, serves as well.
struct ComApartment {
  bool joined = false;
  ComApartment() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    joined = SUCCEEDED(hr);
    usable = joined || hr == RPC_E_CHANGED_MODE;
  }
  ~ComApartment() {
    if (joined) CoUninitialize();
  }
  bool usable = false;
};

MemoryHandle fail(PackedDibResult* result, PackedDibResult why) {
  if (result) *result = why;
  return nullptr;
}
}  // namespace

MemoryHandle ReadClipboardPng(const void* bytes, size_t size, PackedDibResult* result) {
  if (!bytes || size == 0 || size > 0xFFFFFFFFu) return fail(result, PackedDibResult::kMalformed);
  ComApartment apartment;
  if (!apartment.usable) return fail(result, PackedDibResult::kNoMemory);
  Owned<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))))
    return fail(result, PackedDibResult::kNoMemory);
  Owned<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), DWORD(size))))
    return fail(result, PackedDibResult::kNoMemory);
  // Only a PNG is taken from the "PNG" format, whatever else the component could read.
  Owned<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out())) ||
      FAILED(decoder->Initialize(stream.object, WICDecodeMetadataCacheOnDemand)))
    return fail(result, PackedDibResult::kMalformed);
  Owned<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  if (FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) || width == 0 ||
      height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return fail(result, PackedDibResult::kMalformed);
  uint64_t rowBytes = DibBytesPerRow64(width, 24);
  if (kDibHeaderSize + rowBytes * height > PictureMemoryLimit()) return fail(result, PackedDibResult::kNoMemory);
  // Every form converts to 32-bit BGRA (Wine's converter reaches 24 bits from few); the
  // transparency is then dropped, as a CF_DIB paste drops it: the colours as they are.
  Owned<IWICFormatConverter> converted;
  if (FAILED(factory->CreateFormatConverter(converted.out())))
    return fail(result, PackedDibResult::kNoMemory);
  if (FAILED(converted->Initialize(frame.object, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return fail(result, PackedDibResult::kMalformed);
  MemoryHandle picture = CreateDib(width, height, 24);
  if (!picture) return fail(result, PackedDibResult::kNoMemory);
  std::vector<BYTE> row(size_t(width) * 4);
  std::vector<PixelWord> pixels(width);
  for (UINT y = 0; y < height; ++y) {
    WICRect line{0, INT(y), INT(width), 1};
    if (FAILED(converted->CopyPixels(&line, UINT(row.size()), UINT(row.size()), row.data()))) {
      FreeGlobalBlock(picture);
      return fail(result, PackedDibResult::kMalformed);
    }
    for (UINT x = 0; x < width; ++x)
      pixels[x] = PixelWord(row[4 * x]) | PixelWord(row[4 * x + 1]) << 8 | PixelWord(row[4 * x + 2]) << 16;
    SetDibRow(picture, 0, y, pixels.data(), width);
  }
  if (result) *result = PackedDibResult::kOk;
  return picture;
}
