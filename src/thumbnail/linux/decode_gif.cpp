/*
 * Decodes the first image of a GIF into a picture scaled by the caller's rule. giflib pulls its
 * bytes from a span through read_memory; the record loop notes the transparent colour on the way
 * to the first image, whose size is then checked and clipped to the canvas. Each visible row is
 * turned from colour indices to RGB and pushed, top down, into the resampler, and later frames are
 * left unread.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include <gif_lib.h>

#include "thumbnail/decode.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

struct Source {
  std::span<const std::uint8_t> data;
  std::size_t offset;
};

// Hands giflib up to length bytes and moves the offset on. Near the end it gives fewer, and 0 once
// the data is used up, so a cut-off file ends in a giflib error and not in a read past the span.
int read_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<Source*>(gif->UserData);
  std::size_t left = source->data.size() - source->offset;
  std::size_t n = std::min<std::size_t>(left, length > 0 ? static_cast<std::size_t>(length) : 0);
  if (n > 0) std::memcpy(out, source->data.data() + source->offset, n);  // an empty file has no data pointer
  source->offset += n;
  return static_cast<int>(n);
}

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF decoding failed";
}

void close_gif(GifFileType* gif) {
  int ignored = 0;
  DGifCloseFile(gif, &ignored);
}

}  // namespace

Decoded decode_gif(const std::filesystem::path& path, SizeRule rule) {
  auto data = read_whole_file(path);
  if (!data) return std::unexpected(data.error());
  return decode_gif(std::span<const std::uint8_t>(*data), rule);
}

Decoded decode_gif(std::span<const std::uint8_t> data, SizeRule rule) {
  // Declared before gif, so the reader state outlives the handle that points to it.
  Source source{data, 0};
  int error = 0;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&source, read_memory, &error), &close_gif);
  if (!gif) return std::unexpected(gif_error(error));

  // -1 matches no index, as indices run from 0 to 255. A later graphics control block replaces an
  // earlier one.
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("GIF has no image"));
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      // The data blocks of an extension have to be fetched to the last, even when its code is of
      // no interest, before the next record can be read.
      while (block != nullptr) {
        if (code == GRAPHICS_EXT_FUNC_CODE) {
          GraphicsControlBlock control;
          if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const GifImageDesc& frame = gif->Image;
    int width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    int height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
    if (width <= 0 || height <= 0 || frame.Width <= 0 || frame.Height <= 0) {
      return std::unexpected(std::string("GIF has an empty image"));
    }
    // The canvas counts against the memory limit, the frame against the pixel budget, since only
    // frame pixels are decompressed.
    if (!within_decode_limit(width, height, 3) || !within_pixel_budget(frame.Width, frame.Height)) {
      return std::unexpected(std::string("image is too large to decode"));
    }
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;

    // The first frame on a canvas of the logical screen; what it does not
    // cover, and its transparent pixels, stay black. The canvas is never
    // built: its empty rows and columns cost nothing, so a few bytes that
    // declare a huge screen around a small frame stay cheap.
    const int left = std::min(frame.Left, width), top = std::min(frame.Top, height);
    // On a canvas 100 wide, a frame 20 wide at Left 90 keeps a span of 10; at Left 150, left
    // becomes 100 and the span 0.
    const int span = std::max(0, std::min(frame.Width, width - left));
    const int rows = std::max(0, std::min(frame.Height, height - top));
    std::vector<GifPixelType> line(frame.Width);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(span) * 3);
    AreaResampler resampler({width, height}, rule({width, height}));
    resampler.skip_rows(top);
    auto push_line = [&](const GifPixelType* indices) {
      for (int x = 0; x < span; ++x) {
        const int index = indices[x];
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(x) * 3;
        // An index beyond the colour map would read outside it, so such a pixel turns black as
        // well.
        if (index == transparent || colors == nullptr || index >= colors->ColorCount) {
          out[0] = out[1] = out[2] = 0;
          continue;
        }
        const GifColorType& c = colors->Colors[index];
        out[0] = c.Red;
        out[1] = c.Green;
        out[2] = c.Blue;
      }
      resampler.push_span(rgb.data(), 3, left, span);
    };
    auto read_line = [&](GifPixelType* out) { return DGifGetLine(gif.get(), out, frame.Width) != GIF_ERROR; };
    if (frame.Interlace) {
      // Rows come in four passes; kept as they arrive, so memory follows
      // the data actually decoded rather than the size the file declares.
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      std::vector<GifPixelType> frame_rows;
      std::vector<int> order;
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
          if (!read_line(line.data())) return std::unexpected(gif_error(gif->Error));
          // Rows below the canvas are still read, because the stream is sequential and later
          // passes follow them.
          if (y >= rows) continue;
          order.push_back(y);
          frame_rows.insert(frame_rows.end(), line.begin(), line.end());
        }
      }
      // at[y] is the arrival position of row y. Ten rows arrive as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9,
      // so at[4] is 2.
      std::vector<std::size_t> at(rows);
      for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
      for (int y = 0; y < rows; ++y) push_line(frame_rows.data() + at[y] * frame.Width);
    } else {
      for (int y = 0; y < rows; ++y) {
        if (!read_line(line.data())) return std::unexpected(gif_error(gif->Error));
        push_line(line.data());
      }
    }
    return resampler.finish();
  }
}

}  // namespace tidelark::thumbnail
