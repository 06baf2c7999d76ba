/*
 * Decodes the first frame of a picture through WIC into RGB at the size a rule picks. The decode
 * path opens the frame from memory, asks the rule for the target and first tries a reduced decode
 * by the codec; failing that, it converts the frame to BGRA and feeds it to an AreaResampler band
 * by band. The input is not copied, so it has to outlive the frame. Making the factory enters COM
 * on the calling thread first, so callers of the decoders need no setup of their own.
 */
#include "thumbnail/windows/wic.hpp"

#include <objbase.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/windows/wide.hpp"
#include "thumbnail/resample.hpp"

// mingw-w64's wincodec.h lacks this interface of the system's WIC.
MIDL_INTERFACE("3B16811B-6A43-4ec9-B713-3D5A0C13B940")
IWICBitmapSourceTransform : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* format,
                                               WICBitmapTransformOptions transform, UINT stride, UINT size,
                                               BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT * width, UINT * height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID * format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL * supported) = 0;
};
// Ties the interface to its GUID for mingw's __uuidof, which IID_PPV_ARGS relies on; the value
// must match the one in the declaration above.
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3B16811B, 0x6A43, 0x4ec9, 0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40)

namespace tidelark::thumbnail::wic {
namespace {

using Microsoft::WRL::ComPtr;

// Rows copied per call: WIC keeps the decoded frame, so this only bounds our
// own buffer.
constexpr UINT kBand = 64;

// `count` rows of `rgb.size() / 3` pixels in blue, green, red order (a fourth
// byte dropped when `bytes_per_pixel` is 4), `stride` apart, to the resampler.
void push_bgr_rows(AreaResampler& resampler, const std::uint8_t* rows, UINT stride, UINT count, int bytes_per_pixel,
                   std::vector<std::uint8_t>& rgb) {
  // The scratch row sets the width, so the caller must size it to three bytes for each pixel of
  // the resampler's source row. It is overwritten for each row.
  const std::size_t width = rgb.size() / 3;
  const auto step = static_cast<std::size_t>(bytes_per_pixel);
  for (UINT y = 0; y < count; ++y) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < width; ++x) {
      rgb[x * 3] = row[x * step + 2];
      rgb[x * 3 + 1] = row[x * step + 1];
      rgb[x * 3 + 2] = row[x * step];
    }
    resampler.push_row(rgb.data(), 3);
  }
}

// The frame decoded at a size the codec reaches natively and still at least
// `target` (JPEG scales by 1/2, 1/4 and 1/8 in its DCT), then scaled down;
// nothing when the codec has no such size, so the caller decodes it whole.
ComPtr<IWICBitmapSourceTransform> reducer(IWICBitmapFrameDecode* frame) {
  ComPtr<IWICBitmapSourceTransform> transform;
  if (FAILED(frame->QueryInterface(IID_PPV_ARGS(transform.GetAddressOf())))) return nullptr;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // The call replaces the wanted format with the nearest one the codec can give. Anything but
  // 24-bit BGR counts as no reducer, because the caller's stride and row copy assume three bytes a
  // pixel.
  if (FAILED(transform->GetClosestPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
    return nullptr;
  }
  return transform;
}

// Takes the first of 1/8, 1/4 and 1/2 that still covers the target in both directions, so the
// resampler only ever shrinks. For 4000x3000 to 1000x750, 1/8 gives 500x375 and is passed over,
// while 1/4 gives exactly 1000x750 and is used.
std::optional<RgbImage> decode_reduced(IWICBitmapFrameDecode* frame, Size source, Size target) {
  const ComPtr<IWICBitmapSourceTransform> transform = reducer(frame);
  if (!transform) return std::nullopt;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // The smallest scale first.
  for (const int denominator : {8, 4, 2}) {
    // Rounds up, so a partly filled last column or row still counts: 1001 at 1/8 is 126.
    UINT width = static_cast<UINT>((source.width + denominator - 1) / denominator);
    UINT height = static_cast<UINT>((source.height + denominator - 1) / denominator);
    if (std::cmp_less(width, target.width) || std::cmp_less(height, target.height)) continue;
    if (FAILED(transform->GetClosestSize(&width, &height))) return std::nullopt;
    // GetClosestSize may have changed both numbers, so they are checked against the target again.
    // A width not below the source's is no reduction at all.
    if (std::cmp_less(width, target.width) || std::cmp_less(height, target.height) ||
        std::cmp_greater_equal(width, source.width)) {
      continue;
    }
    // Rounds the row up to a multiple of four bytes: 5 pixels take 15 bytes and get a stride of
    // 16.
    const UINT stride = (width * 3 + 3) & ~3U;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
    // A failure here gives up on reducing instead of trying the next scale; the caller then
    // decodes the frame whole.
    if (FAILED(transform->CopyPixels(nullptr, width, height, &format, WICBitmapTransformRotate0, stride,
                                     static_cast<UINT>(pixels.size()), pixels.data())) ||
        !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
      return std::nullopt;
    }
    AreaResampler resampler({static_cast<int>(width), static_cast<int>(height)}, target);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    push_bgr_rows(resampler, pixels.data(), stride, height, 3, rgb);
    return resampler.finish();
  }
  // Also reached when half size is already too small: 400x300 to 256x192 would need more than the
  // 200x150 that 1/2 gives.
  return std::nullopt;
}

}  // namespace

void enter_com() {
  struct Scope {
    // Success includes S_FALSE, the answer for a thread already initialised this way, which needs
    // its own CoUninitialize as well. A refused call must not be balanced, hence the flag.
    bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ~Scope() {
      if (entered) CoUninitialize();
    }
  };
  // A thread already in another apartment (the window's) keeps it; COM works
  // there too.
  thread_local Scope scope;
  static_cast<void>(scope);
}

// Returns null on failure and fills the error text only then, so callers test the pointer and not
// the text.
ComPtr<IWICImagingFactory> factory(std::string& error) {
  enter_com();
  ComPtr<IWICImagingFactory> made;
  const HRESULT result =
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(made.GetAddressOf()));
  if (FAILED(result)) error = platform::windows::hresult_text(result);
  return made;
}

namespace {

// The first frame of an image in memory; the frame keeps its decoder and
// stream, which read `bytes` in place.
std::expected<ComPtr<IWICBitmapFrameDecode>, std::string> first_frame(IWICImagingFactory* wic,
                                                                      std::span<const std::uint8_t> bytes) {
  auto fail = [](HRESULT result) { return std::unexpected(platform::windows::hresult_text(result)); };
  ComPtr<IWICStream> stream;
  HRESULT result = wic->CreateStream(stream.GetAddressOf());
  if (SUCCEEDED(result)) {
    // WIC keeps the pointer and does not copy, so the bytes must stay alive and unchanged until
    // the frame is released.
    result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  if (FAILED(result)) return fail(result);
  ComPtr<IWICBitmapDecoder> decoder;
  result = wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf());
  if (FAILED(result)) return fail(result);
  ComPtr<IWICBitmapFrameDecode> frame;
  result = decoder->GetFrame(0, frame.GetAddressOf());
  if (FAILED(result)) return fail(result);
  return frame;
}

}  // namespace

// Opens the frame only to ask whether its codec offers a reduced decode in 24-bit BGR. A true
// answer does not promise that decode will use it, as that also depends on the target size.
bool decodes_reduced(std::span<const std::uint8_t> bytes) {
  std::string error;
  auto wic = factory(error);
  if (!wic || bytes.empty()) return false;
  auto frame = first_frame(wic.Get(), bytes);
  return frame && reducer(frame->Get()) != nullptr;
}

Decoded decode(std::span<const std::uint8_t> bytes, SizeRule rule) {
  if (bytes.empty()) return std::unexpected(std::string("empty image"));
  std::string error;
  auto wic = factory(error);
  if (!wic) return std::unexpected(error);
  auto fail = [](HRESULT result) { return std::unexpected(platform::windows::hresult_text(result)); };
  auto opened = first_frame(wic.Get(), bytes);
  if (!opened) return std::unexpected(opened.error());
  const ComPtr<IWICBitmapFrameDecode> frame = std::move(*opened);
  HRESULT result = S_OK;
  UINT width = 0;
  UINT height = 0;
  result = frame->GetSize(&width, &height);
  if (FAILED(result)) return fail(result);
  // The decode limit is asked about one band of rows, not the whole height, since the path below
  // buffers no more than that. The cap of 2^30 keeps both sides within int for the casts that
  // follow.
  if (width == 0 || height == 0 || !within_decode_limit(width, kBand, 4) || width > 1U << 30 || height > 1U << 30) {
    return std::unexpected(std::string("image size out of range"));
  }
  const Size source{static_cast<int>(width), static_cast<int>(height)};
  const Size target = rule(source);
  // Tried first because the codec then hands over far fewer pixels. An empty answer, whether from
  // an unsuitable size or a failed call, falls through to the full decode.
  if (auto reduced = decode_reduced(frame.Get(), source, target)) return std::move(*reduced);

  // Storage order, 8 bits a channel whatever the file holds; 32-bit BGRA is
  // the one form every codec converts to. Alpha is dropped.
  ComPtr<IWICFormatConverter> bgra;
  result = wic->CreateFormatConverter(bgra.GetAddressOf());
  if (SUCCEEDED(result)) {
    result = bgra->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom);
  }
  if (FAILED(result)) return fail(result);

  AreaResampler resampler(source, target);
  const UINT stride = width * 4;
  std::vector<std::uint8_t> band(static_cast<std::size_t>(stride) * kBand);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  // Bands go top down, the order the resampler expects. A height of 150 is read as 64, 64 and 22
  // rows, and the shorter last band reuses the same buffer.
  for (UINT top = 0; top < height; top += kBand) {
    const UINT rows = std::min(kBand, height - top);
    const WICRect area{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    result = bgra->CopyPixels(&area, stride, stride * rows, band.data());
    if (FAILED(result)) return fail(result);
    push_bgr_rows(resampler, band.data(), stride, rows, 4, rgb);
  }
  return resampler.finish();
}

// The file's bytes are held here until decode returns, which covers the whole life of the frame
// that reads them.
Decoded decode_file(const std::filesystem::path& file, SizeRule rule) {
  auto bytes = read_whole_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  return decode(*bytes, rule);
}

}  // namespace tidelark::thumbnail::wic
