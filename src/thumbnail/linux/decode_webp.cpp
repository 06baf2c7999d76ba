/*
 * Decodes WebP data into an RGB image at the size the caller's rule picks. A path is read whole
 * into memory and then takes the same route as a byte span. The header decides what follows: an
 * animation goes through the animation decoder, which yields its first composed canvas, and a
 * still picture through the plain decoder. Either way the declared size must pass the pixel limits
 * before a frame is decoded. What libwebp does not shrink itself goes row by row through the area
 * resampler.
 */
#include <cstring>
#include <memory>
#include <span>

#include <webp/decode.h>
#include <webp/demux.h>

#include "thumbnail/decode.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "invalid WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "truncated WebP data";
    default:
      return "WebP decoding failed";
  }
}

// `stride` counts bytes from one row to the next and may exceed width times channels, so rows are
// found by it alone. The pixels are only borrowed for the call.
RgbImage scale_rows(const std::uint8_t* pixels, Size source, int channels, SizeRule rule, std::size_t stride) {
  AreaResampler resampler(source, rule(source));
  for (int y = 0; y < source.height; ++y) resampler.push_row(pixels + stride * y, channels);
  return resampler.finish();
}

// The first frame of an animation, composed on its canvas.
Decoded first_frame(std::span<const std::uint8_t> data, SizeRule rule) {
  // This only points at the caller's bytes, and the decoder keeps reading from them, so `data`
  // must outlive it.
  WebPData bytes{data.data(), data.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::unexpected(std::string("WebP decoding failed"));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&bytes, &options),
                                                                       &WebPAnimDecoderDelete);
  if (!decoder) return std::unexpected(std::string("invalid WebP data"));
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return std::unexpected(std::string("invalid WebP data"));
  if (!within_decode_limit(info.canvas_width, info.canvas_height, 4) ||
      !within_pixel_budget(info.canvas_width, info.canvas_height)) {
    return std::unexpected(std::string("image is too large to decode"));
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    return std::unexpected(std::string("invalid WebP data"));
  }
  // The canvas belongs to the decoder, which frees it on deletion; scaling finishes before
  // `decoder` leaves scope.
  return scale_rows(frame, {static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height)}, 4, rule,
                    static_cast<std::size_t>(info.canvas_width) * 4);
}

}  // namespace

Decoded decode_webp(const std::filesystem::path& path, SizeRule rule) {
  auto data = read_whole_file(path);
  if (!data) return std::unexpected(data.error());
  return decode_webp(std::span<const std::uint8_t>(*data), rule);
}

Decoded decode_webp(std::span<const std::uint8_t> bytes, SizeRule rule) {
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(status_text(status));
  if (features.has_animation) return first_frame(bytes, rule);
  if (!within_decode_limit(features.width, features.height, 3) ||
      !within_pixel_budget(features.width, features.height)) {
    return std::unexpected(std::string("image is too large to decode"));
  }
  const Size source{features.width, features.height};
  const Size target = rule(source);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(std::string("WebP decoding failed"));
  config.output.colorspace = MODE_RGB;
  config.options.use_threads = 0;
  // Shrinking happens inside libwebp row by row, so the full picture is
  // never held here: a few bytes that declare a huge picture fail on their
  // data instead of first costing hundreds of MiB.
  const bool shrink = target.width < source.width && target.height < source.height;
  // Both sides must shrink: 2000x1 going to 256x1 keeps its height, so it is decoded at full size
  // and left to scale_rows.
  if (shrink) {
    config.options.use_scaling = 1;
    config.options.scaled_width = target.width;
    config.options.scaled_height = target.height;
  }
  status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Takes ownership before the status check, so the early return on an error releases the output
  // buffer too.
  std::unique_ptr<WebPDecBuffer, void (*)(WebPDecBuffer*)> output(&config.output, &WebPFreeDecBuffer);
  if (status != VP8_STATUS_OK) return std::unexpected(status_text(status));
  const WebPRGBABuffer& rgb = config.output.u.RGBA;
  if (!shrink) return scale_rows(rgb.rgba, source, 3, rule, rgb.stride);
  RgbImage out(target.width, target.height);
  // Copied row by row because libwebp's stride need not equal the packed row; a target 100 pixels
  // wide takes 300 bytes from each.
  for (int y = 0; y < target.height; ++y) {
    std::memcpy(out.at(0, y), rgb.rgba + static_cast<std::size_t>(y) * rgb.stride,
                static_cast<std::size_t>(target.width) * 3);
  }
  return out;
}

}  // namespace tidelark::thumbnail
