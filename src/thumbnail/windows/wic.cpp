#include "thumbnail/windows/wic.hpp"

#include <objbase.h>

#include <algorithm>
#include <vector>

#include "platform/os_error.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail::wic {
namespace {

using Microsoft::WRL::ComPtr;

// Rows copied per call: WIC keeps the decoded frame, so this only bounds our
// own buffer.
constexpr UINT kBand = 64;

}  // namespace

void enter_com() {
  struct Scope {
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

std::string hresult_text(HRESULT result) {
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return platform::os_error_text(HRESULT_CODE(result));
  return platform::os_error_text(static_cast<int>(result));
}

ComPtr<IWICImagingFactory> factory(std::string& error) {
  enter_com();
  ComPtr<IWICImagingFactory> made;
  const HRESULT result =
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(made.GetAddressOf()));
  if (FAILED(result)) error = hresult_text(result);
  return made;
}

Decoded decode(std::span<const std::uint8_t> bytes, SizeRule rule) {
  if (bytes.empty()) return std::unexpected(std::string("empty image"));
  std::string error;
  auto wic = factory(error);
  if (!wic) return std::unexpected(error);
  auto fail = [](HRESULT result) { return std::unexpected(hresult_text(result)); };

  ComPtr<IWICStream> stream;
  HRESULT result = wic->CreateStream(stream.GetAddressOf());
  if (SUCCEEDED(result)) {
    result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  if (FAILED(result)) return fail(result);
  ComPtr<IWICBitmapDecoder> decoder;
  result = wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf());
  if (FAILED(result)) return fail(result);
  ComPtr<IWICBitmapFrameDecode> frame;
  result = decoder->GetFrame(0, frame.GetAddressOf());
  if (FAILED(result)) return fail(result);
  UINT width = 0;
  UINT height = 0;
  result = frame->GetSize(&width, &height);
  if (FAILED(result)) return fail(result);
  if (width == 0 || height == 0 || !within_decode_limit(width, kBand, 4) || width > 1U << 30 || height > 1U << 30) {
    return std::unexpected(std::string("image size out of range"));
  }
  // Storage order, 8 bits a channel whatever the file holds; 32-bit BGRA is
  // the one form every codec converts to. Alpha is dropped.
  ComPtr<IWICFormatConverter> bgra;
  result = wic->CreateFormatConverter(bgra.GetAddressOf());
  if (SUCCEEDED(result)) {
    result = bgra->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom);
  }
  if (FAILED(result)) return fail(result);

  const Size source{static_cast<int>(width), static_cast<int>(height)};
  AreaResampler resampler(source, rule(source));
  const UINT stride = width * 4;
  std::vector<std::uint8_t> band(static_cast<std::size_t>(stride) * kBand);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  for (UINT top = 0; top < height; top += kBand) {
    const UINT rows = std::min(kBand, height - top);
    const WICRect area{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    result = bgra->CopyPixels(&area, stride, stride * rows, band.data());
    if (FAILED(result)) return fail(result);
    for (UINT y = 0; y < rows; ++y) {
      const std::uint8_t* row = band.data() + static_cast<std::size_t>(y) * stride;
      for (UINT x = 0; x < width; ++x) {
        rgb[x * 3] = row[x * 4 + 2];
        rgb[x * 3 + 1] = row[x * 4 + 1];
        rgb[x * 3 + 2] = row[x * 4];
      }
      resampler.push_row(rgb.data(), 3);
    }
  }
  return resampler.finish();
}

Decoded decode_file(const std::filesystem::path& file, SizeRule rule) {
  auto bytes = read_whole_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  return decode(*bytes, rule);
}

}  // namespace tidelark::thumbnail::wic
