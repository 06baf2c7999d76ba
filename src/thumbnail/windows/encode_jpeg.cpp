// The cache's JPEG through WIC's encoder, into memory. WIC writes no COM
// segment, so the comment is put in after the JFIF header here.

#include <objidl.h>

#include <vector>

#include "platform/windows/wide.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/windows/wic.hpp"

namespace tidelark::thumbnail {
namespace {

using Microsoft::WRL::ComPtr;

// `jpeg` with a COM segment holding `comment` after its APP0 (JFIF) segment,
// or right after SOI when it has none.
std::string with_comment(std::string jpeg, std::string_view comment) {
  // The checks below read bytes 2 and 3, so shorter data goes back as it came.
  if (comment.empty() || jpeg.size() < 4) return jpeg;
  std::size_t at = 2;
  if (static_cast<unsigned char>(jpeg[2]) == 0xFF && static_cast<unsigned char>(jpeg[3]) == 0xE0 && jpeg.size() >= 6) {
    // The segment length is big-endian and counts its own two bytes but not the marker. A length
    // of 16 gives 4 + 16 = 20, the first byte after the segment.
    at = 4 +
         ((static_cast<std::size_t>(static_cast<unsigned char>(jpeg[4])) << 8) | static_cast<unsigned char>(jpeg[5]));
    // A length that points past the end leaves no place to insert, so the JPEG is returned without
    // the comment.
    if (at > jpeg.size()) return jpeg;
  }
  // The COM length counts its own two bytes too: a 3-byte comment is stored with length 5, high
  // byte first. The field holds 16 bits, so encode_jpeg checks the comment's size before it gets
  // here.
  const std::size_t length = comment.size() + 2;
  std::string segment = {'\xFF', '\xFE', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
  segment.append(comment);
  jpeg.insert(at, segment);
  return jpeg;
}

}  // namespace

std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, std::string_view comment) {
  if (image.width <= 0 || image.height <= 0) return std::unexpected(std::string("empty image"));
  if (comment.size() > kMaxJpegComment) return std::unexpected(std::string("comment too long"));
  std::string error;
  auto wic = wic::factory(error);
  if (!wic) return std::unexpected(error);
  auto fail = [](HRESULT result) { return std::unexpected(platform::windows::hresult_text(result)); };

  ComPtr<IStream> out;
  // TRUE hands the memory block to the stream, which frees it on its last release; nothing here
  // may free it.
  HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, out.GetAddressOf());
  if (FAILED(result)) return fail(result);
  ComPtr<IWICBitmapEncoder> encoder;
  result = wic->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.GetAddressOf());
  if (SUCCEEDED(result)) result = encoder->Initialize(out.Get(), WICBitmapEncoderNoCache);
  if (FAILED(result)) return fail(result);
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  result = encoder->CreateNewFrame(frame.GetAddressOf(), options.GetAddressOf());
  if (FAILED(result)) return fail(result);
  PROPBAG2 quality_name{};
  quality_name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
  VARIANT quality;
  VariantInit(&quality);
  quality.vt = VT_R4;
  // WIC takes the quality as a float from 0 to 1, so a setting of 80 would be passed as 0.8.
  quality.fltVal = static_cast<float>(kJpegQuality) / 100.0F;
  // The options have to be filled before the frame's Initialize reads them.
  result = options->Write(1, &quality_name, &quality);
  if (SUCCEEDED(result)) result = frame->Initialize(options.Get());
  if (SUCCEEDED(result)) result = frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height));
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // SetPixelFormat writes back the format the encoder will really take, and success alone does not
  // mean it is the one asked for. The comparison below keeps BGR bytes from being written as
  // something else.
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  if (FAILED(result)) return fail(result);
  if (format != GUID_WICPixelFormat24bppBGR) return std::unexpected(std::string("JPEG encoder refused 24-bit BGR"));

  // WIC's JPEG encoder takes BGR.
  const UINT stride = static_cast<UINT>(image.width) * 3;
  // Same size and layout as the source pixels, with no padding between rows, which is why the
  // stride is exactly three bytes a pixel.
  std::vector<BYTE> bgr(image.pixels.size());
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
    bgr[i] = image.pixels[i + 2];
    bgr[i + 1] = image.pixels[i + 1];
    bgr[i + 2] = image.pixels[i];
  }
  result = frame->WritePixels(static_cast<UINT>(image.height), stride, static_cast<UINT>(bgr.size()), bgr.data());
  // The frame must be committed before its encoder; the JPEG is complete in the stream only after
  // both.
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  if (FAILED(result)) return fail(result);

  HGLOBAL memory = nullptr;
  result = GetHGlobalFromStream(out.Get(), &memory);
  if (FAILED(result)) return fail(result);
  ULARGE_INTEGER end{};
  // Moving by zero from the current position reads that position, which is taken as the JPEG's
  // length. The memory block itself can be larger than what was written.
  result = out->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
  if (FAILED(result)) return fail(result);
  const void* data = GlobalLock(memory);
  if (data == nullptr) return std::unexpected(platform::windows::hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  // The bytes are copied while the block is locked, as the pointer holds only until the unlock and
  // the block only as long as the stream.
  std::string jpeg(static_cast<const char*>(data), static_cast<std::size_t>(end.QuadPart));
  GlobalUnlock(memory);
  return with_comment(std::move(jpeg), comment);
}

}  // namespace tidelark::thumbnail
