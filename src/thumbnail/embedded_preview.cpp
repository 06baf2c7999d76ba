/*
 * Makes a thumbnail from a small JPEG stored inside a picture, which spares decoding the picture
 * itself. A finder chosen by extension collects the main size, the orientation and the byte ranges
 * of the previews. These are then tried from the fewest bytes up: each is decoded, compared with
 * the main picture's shape and size, and the first that fits is scaled and turned. A preview that
 * fails only moves the search on, and an empty result leaves the work to the caller.
 */
#include "thumbnail/embedded_preview.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "platform/path_text.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/resample.hpp"
#include "utils/byte_source.hpp"
#include "utils/exif_container.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark::thumbnail {
namespace {

// A preview larger than this is no preview worth reading.
constexpr std::uint64_t kMaxPreviewBytes = 8ULL * 1024 * 1024;
// The most MPF entries looked at.
constexpr std::uint32_t kMaxMpfEntries = 16;
// Channel values up to this count as black in a bar (JPEG noise included).
constexpr int kBarLevel = 40;

// Calls visit(marker, position, length) for each segment of the JPEG stream
// starting at `start` (its SOI), up to the start of scan; visit returns false
// to stop.
template <class Visit>
void walk_segments(ByteSource& s, std::uint64_t start, Visit&& visit) {
  // The first two bytes hold the marker, the last two the segment length.
  std::array<std::uint8_t, 4> head{};
  if (!s.read(start, std::span(head).first(2)) || head[0] != 0xFF || head[1] != 0xD8) return;
  std::uint64_t pos = start + 2;
  // The cap bounds the work on a damaged file; fill bytes and markers without a length count
  // towards it too.
  for (int segments = 0; segments < 4096; ++segments) {
    if (!s.read(pos, std::span(head).first(2)) || head[0] != 0xFF) return;
    const std::uint8_t marker = head[1];
    if (marker == 0xFF) {  // fill byte
      // Moves one byte only, since the second 0xFF may itself begin the marker, as in FF FF E1.
      pos += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x00) return;
    if (!s.read(pos + 2, std::span(head).subspan(2, 2))) return;
    const std::uint16_t length = be16(head, 2);
    // The length counts its own two bytes, so less than 2 is broken. `pos` is the marker's 0xFF,
    // which puts the payload at pos + 4.
    if (length < 2 || !visit(marker, pos, length)) return;
    pos += 2u + length;
  }
}

// C4, C8 and CC lie in the same range but are not frame headers: Huffman tables, a reserved code
// and arithmetic coding settings.
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The size in the frame header of the JPEG stream at `start`.
std::optional<Size> frame_size(ByteSource& s, std::uint64_t start) {
  std::optional<Size> size;
  walk_segments(s, start, [&](std::uint8_t marker, std::uint64_t pos, std::uint16_t length) {
    if (!is_frame_header(marker)) return true;
    std::array<std::uint8_t, 5> sof{};
    // The five bytes are precision, height and width, in that order; with the length field they
    // make 7.
    if (length >= 7 && s.read(pos + 4, sof)) {
      const Size found{be16(sof, 3), be16(sof, 1)};
      if (found.width > 0 && found.height > 0) size = found;
    }
    // The first frame header ends the walk, whether or not its size was usable.
    return false;
  });
  return size;
}

// The previews listed in an MPF (APP2) segment whose TIFF header is at `base`.
void add_mpf_previews(ByteSource& s, std::uint64_t base, std::uint64_t length, std::vector<PreviewSpan>& out) {
  std::array<std::uint8_t, 8> header{};
  if (length < 8 || !s.read(base, header)) return;
  const auto order = tiff_byte_order(header);
  if (!order || read_u16(header, 2, *order) != 42) return;
  using Bytes = std::span<const std::uint8_t>;
  auto u16 = [order = *order](Bytes bytes, std::size_t at = 0) { return read_u16(bytes, at, order); };
  auto u32 = [order = *order](Bytes bytes, std::size_t at = 0) { return read_u32(bytes, at, order); };
  const std::uint64_t ifd = u32(header, 4);
  std::array<std::uint8_t, 2> count_bytes{};
  // Offsets in the segment count from its TIFF header, so they are compared with the segment
  // length before `base` is added.
  if (ifd + 2 > length || !s.read(base + ifd, count_bytes)) return;
  const std::uint16_t count = u16(count_bytes);
  for (std::uint16_t i = 0; i < count && i < 64; ++i) {
    std::array<std::uint8_t, 12> entry{};
    const std::uint64_t at = ifd + 2 + 12ULL * i;
    if (at + 12 > length || !s.read(base + at, entry)) return;
    if (u16(entry) != 0xB002 || u16(entry, 2) != 7) continue;  // MP Entry, UNDEFINED
    const std::uint32_t bytes = u32(entry, 4);
    // Each entry takes 16 bytes, so 48 bytes list three images.
    const std::uint32_t images = std::min(bytes / 16, kMaxMpfEntries);
    const std::uint64_t list = bytes <= 4 ? at + 8 : u32(entry, 8);
    for (std::uint32_t n = 0; n < images; ++n) {
      std::array<std::uint8_t, 16> image{};
      if (!s.read(base + list + 16ULL * n, image)) return;
      // The low 24 bits hold the image type; the rest are flags and format.
      const std::uint32_t type = u32(image) & 0x00FFFFFF;
      const std::uint32_t size = u32(image, 4);
      const std::uint32_t offset = u32(image, 8);
      // Large thumbnails (VGA, full HD, 4K); the first image is the picture itself.
      if ((type == 0x010001 || type == 0x010002 || type == 0x010003) && offset != 0 && size > 0) {
        // Only noted here; decode_preview reads the range and judges it.
        out.push_back({base + offset, size});
      }
    }
    return;
  }
}

// Orientation, and the offset and length of the EXIF thumbnail.
bool wanted_exif_field(std::uint16_t tag, exif::Group group) {
  return group == exif::Group::Tiff && (tag == 0x0112 || tag == 0x0201 || tag == 0x0202);
}

std::optional<Size> jpeg_stream_size(std::span<const std::uint8_t> bytes) {
  MemorySource memory(bytes);
  return frame_size(memory, 0);
}

bool dark(const std::uint8_t* p) { return p[0] <= kBarLevel && p[1] <= kBarLevel && p[2] <= kBarLevel; }

bool dark_row(const RgbImage& image, int y, int x0, int x1) {
  for (int x = x0; x < x1; ++x) {
    if (!dark(image.at(x, y))) return false;
  }
  return true;
}

bool dark_column(const RgbImage& image, int x, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    if (!dark(image.at(x, y))) return false;
  }
  return true;
}

// Accepts a ratio within 1%, or a side within one pixel of the ideal. For a 6000x4000 picture,
// 50x33 is 1.01% off but its height is only 0.33 from ideal, so it passes.
bool close_aspect(double width, double height, Size main) {
  if (width <= 0 || height <= 0 || main.width <= 0 || main.height <= 0) return false;
  const double ratio = main.width / static_cast<double>(main.height);
  if (std::abs(width / height / ratio - 1.0) <= 0.01) return true;
  // A small preview cannot do better than a whole pixel.
  return std::abs(height - width / ratio) <= 1.0 || std::abs(width - height * ratio) <= 1.0;
}

// The crop must lie inside the image, since the rows are copied without a check.
RgbImage crop(const RgbImage& image, const Crop& c) {
  RgbImage out(c.width, c.height);
  for (int y = 0; y < c.height; ++y) {
    std::memcpy(out.at(0, y), image.at(c.x, c.y + y), static_cast<std::size_t>(c.width) * 3);
  }
  return out;
}

// The finders of previews, by kind of file. HEIF thumbnail items are read
// through libheif in the HEIF step, which also asks find_exif_thumbnail.
bool is_jpeg_extension(std::string_view ext) { return ext == "jpg" || ext == "jpeg"; }
constexpr std::array<PreviewFinder, 1> kFinders = {{
    {is_jpeg_extension, find_jpeg_previews},
}};

}  // namespace

std::optional<PreviewSet> find_exif_thumbnail(ByteSource& file) {
  exif::detail::TiffBlock block;
  // The thumbnail is returned as a range of `file`, so a block held in some other source is no
  // use: its offsets would not be positions in this file.
  if (!exif::detail::locate_tiff_block(file, block) || block.source != &file) return std::nullopt;
  auto fields = exif::read_fields(file, wanted_exif_field);
  if (!fields) return std::nullopt;
  PreviewSet set;
  set.orientation = orientation_from_fields(*fields);
  std::optional<std::uint64_t> offset, length;
  for (const auto& field : *fields) {
    // The second directory describes the thumbnail; the same tags elsewhere are passed over.
    if (field.ifd != 1 || field.numbers.empty()) continue;
    if (field.tag == 0x0201) offset = field.numbers.front();
    if (field.tag == 0x0202) length = field.numbers.front();
  }
  // The offset is tested first so that the subtraction cannot wrap. A thumbnail that fails is left
  // out, but the orientation is still returned.
  if (offset && length && *length > 0 && *offset < block.length && *length <= block.length - *offset) {
    set.jpegs.push_back({block.base + *offset, *length});
  }
  return set;
}

std::optional<PreviewSet> find_jpeg_previews(ByteSource& file) {
  std::optional<Size> main;
  std::vector<PreviewSpan> mpf;
  walk_segments(file, 0, [&](std::uint8_t marker, std::uint64_t pos, std::uint16_t length) {
    if (marker == 0xE2 && length >= 10) {
      std::array<std::uint8_t, 4> id{};
      if (file.read(pos + 4, id) && std::memcmp(id.data(), "MPF\0", 4) == 0) {
        // The TIFF header follows the four id bytes. Of the segment length, 2 bytes are the length
        // field and 4 the id, hence the 6.
        add_mpf_previews(file, pos + 8, length - 6u, mpf);
      }
    } else if (is_frame_header(marker)) {
      std::array<std::uint8_t, 5> sof{};
      if (length >= 7 && file.read(pos + 4, sof)) main = Size{be16(sof, 3), be16(sof, 1)};
      return false;
    }
    return true;
  });
  if (!main || main->width <= 0 || main->height <= 0) return std::nullopt;
  PreviewSet set;
  // Replaces the whole set, so the main size and the MPF previews have to be put in afterwards.
  if (auto exif = find_exif_thumbnail(file)) set = std::move(*exif);
  set.main = *main;
  set.jpegs.insert(set.jpegs.end(), mpf.begin(), mpf.end());
  return set;
}

// Trims dark rows first, then dark columns over the rows that are left. An entirely dark picture
// shrinks to nothing and gives an empty crop, which callers must test for.
Crop cut_letterbox(const RgbImage& image) {
  Crop c{0, 0, image.width, image.height};
  while (c.height > 0 && dark_row(image, c.y, c.x, c.x + c.width)) {
    ++c.y;
    --c.height;
  }
  while (c.height > 0 && dark_row(image, c.y + c.height - 1, c.x, c.x + c.width)) --c.height;
  while (c.width > 0 && dark_column(image, c.x, c.y, c.y + c.height)) {
    ++c.x;
    --c.width;
  }
  while (c.width > 0 && dark_column(image, c.x + c.width - 1, c.y, c.y + c.height)) --c.width;
  if (c.width == 0 || c.height == 0) return Crop{0, 0, 0, 0};
  return c;
}

// The size rule for decoding previews: the longer side is at most twice kBox, leaving detail for
// the final scaling. A side of four times kBox is halved; smaller previews are not enlarged.
Size preview_work_size(Size source) {
  const int longest = std::max(source.width, source.height);
  if (longest <= 2 * kBox) return source;
  const double factor = 2.0 * kBox / longest;
  return {std::max(1, static_cast<int>(std::lround(source.width * factor))),
          std::max(1, static_cast<int>(std::lround(source.height * factor)))};
}

bool same_aspect(Size content, Size main) { return close_aspect(content.width, content.height, main); }

std::optional<RgbImage> thumbnail_from_preview(const RgbImage& preview, Size stored, Size main, int orientation) {
  if (preview.width <= 0 || preview.height <= 0 || stored.width <= 0 || stored.height <= 0) return std::nullopt;
  if (main.width <= 0 || main.height <= 0) return std::nullopt;
  // The preview may have been shrunk while decoding; these factors lead back to its stored pixels.
  const double scale_x = stored.width / static_cast<double>(preview.width);
  const double scale_y = stored.height / static_cast<double>(preview.height);
  const Crop whole{0, 0, preview.width, preview.height};
  const Crop cut = cut_letterbox(preview);
  // The whole preview first: a dark edge of the picture itself is no bar.
  const std::array<Crop, 2> candidates = {whole, cut};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Crop& c = candidates[i];
    // Skips an empty cut, and a cut that removed nothing and so was already tried as the whole.
    if (c.width == 0 || (i > 0 && c == whole)) continue;
    // A 160x120 preview of a 3:2 picture fails as a whole, but passes once its bars are cut to
    // leave 160x107.
    if (!same_aspect({c.width, c.height}, main)) continue;
    // Measured in stored pixels, so shrinking during decoding does not count against a preview.
    // The cut is no larger than the whole, so giving up here loses nothing; the small margin
    // absorbs rounding.
    if (std::max(c.width * scale_x, c.height * scale_y) < kBox - 1e-6) return std::nullopt;
    const RgbImage content = c == whole ? preview : crop(preview, c);
    // Turning comes last because the preview and the main size are both compared as stored, before
    // orientation.
    return apply_orientation(resample(content, exact_box_size(main)), orientation);
  }
  return std::nullopt;
}

std::optional<std::pair<RgbImage, Size>> decode_preview(ByteSource& file, const PreviewSpan& span) {
  if (span.length < 4 || span.length > kMaxPreviewBytes) return std::nullopt;
  auto bytes = file.read_vector(span.offset, span.length, kMaxPreviewBytes);
  if (!bytes) return std::nullopt;
  // Read from the stream's own header, because the decoded picture may already be smaller.
  auto stored = jpeg_stream_size(*bytes);
  if (!stored) return std::nullopt;
  // A broken preview (decode_jpeg refuses one that declares more pixels
  // than its bytes can hold) leaves the main picture to be decoded.
  auto decoded = decode_jpeg(std::span<const std::uint8_t>(*bytes), preview_work_size);
  if (!decoded) return std::nullopt;
  return std::pair{std::move(*decoded), *stored};
}

namespace {

const PreviewFinder* finder_for(std::string_view lower_ext) {
  const auto finder =
      std::find_if(kFinders.begin(), kFinders.end(), [&](const PreviewFinder& f) { return f.handles(lower_ext); });
  return finder == kFinders.end() ? nullptr : &*finder;
}

std::optional<RgbImage> preview_thumbnail(const PreviewFinder& finder, ByteSource& file) {
  auto set = finder.find(file);
  if (!set) return std::nullopt;
  // Fewest bytes first, so the cheapest preview that is large enough wins.
  std::sort(set->jpegs.begin(), set->jpegs.end(),
            [](const PreviewSpan& a, const PreviewSpan& b) { return a.length < b.length; });
  for (const auto& span : set->jpegs) {
    auto preview = decode_preview(file, span);
    if (!preview) continue;
    if (auto thumbnail = thumbnail_from_preview(preview->first, preview->second, set->main, set->orientation)) {
      return thumbnail;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<RgbImage> embedded_preview_thumbnail(const std::string& source, std::string_view lower_ext) {
  const PreviewFinder* finder = finder_for(lower_ext);
  // Decided before the file is opened, so other extensions cost no file access.
  if (finder == nullptr) return std::nullopt;
  auto file = FileSource::open(platform::path_from_text(source));
  if (!file) return std::nullopt;
  return preview_thumbnail(*finder, *file);
}

std::optional<RgbImage> embedded_preview_thumbnail(ByteSource& file, std::string_view lower_ext) {
  const PreviewFinder* finder = finder_for(lower_ext);
  return finder == nullptr ? std::nullopt : preview_thumbnail(*finder, file);
}

}  // namespace tidelark::thumbnail
