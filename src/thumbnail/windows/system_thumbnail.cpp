// The Windows form of the system step: the shell's thumbnail factory (what
// Explorer shows, from its cache or its handlers), then WIC for HEIF
// pictures where the system has the codec.

#include "thumbnail/system_thumbnail.hpp"

#include <shobjidl.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/windows/wide.hpp"
#include "thumbnail/kinds.hpp"
#include "thumbnail/preview.hpp"
#include "thumbnail/resample.hpp"
#include "thumbnail/windows/wic.hpp"

namespace tidelark::thumbnail {
namespace {

using Microsoft::WRL::ComPtr;

constexpr LONG kMinShellSide = 8;

// The bitmap's pixels (top down, BGRA) fitted into the box.
std::optional<RgbImage> from_bitmap(HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) return std::nullopt;
  // Smaller than any thumbnail a shell makes: Wine answers every file with
  // a 1x1 bitmap, which must not stand in for the picture.
  if (std::max(info.bmWidth, info.bmHeight) < kMinShellSide) return std::nullopt;
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = info.bmWidth;
  request.bmiHeader.biHeight = -info.bmHeight;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(info.bmWidth) * info.bmHeight * 4);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), bgra.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != info.bmHeight) return std::nullopt;
  const Size source{info.bmWidth, info.bmHeight};
  AreaResampler resampler(source, fit_box_size(source));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(info.bmWidth) * 3);
  for (int y = 0; y < info.bmHeight; ++y) {
    const std::uint8_t* row = bgra.data() + static_cast<std::size_t>(y) * info.bmWidth * 4;
    for (std::size_t x = 0; x < static_cast<std::size_t>(info.bmWidth); ++x) {
      rgb[x * 3] = row[x * 4 + 2];
      rgb[x * 3 + 1] = row[x * 4 + 1];
      rgb[x * 3 + 2] = row[x * 4];
    }
    resampler.push_row(rgb.data(), 3);
  }
  return resampler.finish();
}

// Only a thumbnail the shell already has or its handler makes: never the
// file type's icon.
std::optional<RgbImage> shell_thumbnail(const std::string& source) {
  wic::enter_com();
  ComPtr<IShellItemImageFactory> factory;
  if (FAILED(SHCreateItemFromParsingName(platform::windows::widen(source).c_str(), nullptr,
                                         IID_PPV_ARGS(factory.GetAddressOf())))) {
    return std::nullopt;
  }
  HBITMAP bitmap = nullptr;
  if (FAILED(factory->GetImage(SIZE{kBox, kBox}, SIIGBF_THUMBNAILONLY | SIIGBF_BIGGERSIZEOK, &bitmap)) ||
      bitmap == nullptr) {
    return std::nullopt;
  }
  auto image = from_bitmap(bitmap);
  DeleteObject(bitmap);
  return image;
}

}  // namespace

std::optional<RgbImage> system_thumbnail(const std::string& source, std::string_view ext) {
  if (auto shown = shell_thumbnail(source)) return shown;
  if (is_heif_extension(ext)) {
    if (auto decoded = wic::decode_file(platform::windows::widen(source), exact_box_size)) return std::move(*decoded);
  }
  return std::nullopt;
}

// HEIF through WIC where the system has the codec; videos and the rest fall
// back to their thumbnail.
std::optional<RgbImage> system_preview(const std::string& source, std::string_view ext) {
  if (!is_heif_extension(ext)) return std::nullopt;
  auto decoded = wic::decode_file(platform::windows::widen(source), preview_size);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace tidelark::thumbnail
