#pragma once

// Thumbnails from the previews files already carry (the EXIF thumbnail, the
// larger MPF previews of camera JPEGs, a HEIF thumbnail item): what a
// desktop shows without decoding the whole picture. A preview stands in for
// the picture only when, after any letterbox bars are cut away, its aspect
// ratio is the main picture's and its long side fills the box; an edited or
// cropped photo that kept its old preview fails that and is decoded instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "thumbnail/image.hpp"

namespace tidelark {
class ByteSource;
}

namespace tidelark::thumbnail {

// Where a JPEG preview lies in the file.
struct PreviewSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// What a file says of its previews and of the picture they stand for.
struct PreviewSet {
  Size main;            // the main picture as stored, before orientation
  int orientation = 1;  // EXIF orientation of the main picture; previews are stored the same way
  std::vector<PreviewSpan> jpegs;
};

// Finds the previews of one kind of file. Other readers (RAW formats) add
// their own finder to the table in embedded_preview.cpp.
struct PreviewFinder {
  bool (*handles)(std::string_view lower_ext);
  std::optional<PreviewSet> (*find)(ByteSource& file);
};

// JPEG: the main picture's size from its frame header, the EXIF orientation,
// the IFD1 thumbnail and the MPF (APP2) preview images.
std::optional<PreviewSet> find_jpeg_previews(ByteSource& file);

// The EXIF thumbnail (IFD1) of any container our EXIF reader knows, with the
// orientation; `main` is left empty for the caller to fill.
std::optional<PreviewSet> find_exif_thumbnail(ByteSource& file);

// The part of `preview` left after cutting away black bars at its edges.
struct Crop {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Crop&, const Crop&) = default;
};
Crop cut_letterbox(const RgbImage& preview);

// True when `content` has the aspect ratio of `main` within 1 % (or within
// one pixel of it, which is all a small preview can show).
bool same_aspect(Size content, Size main);

// The thumbnail made from a decoded preview: bars cut away when that makes
// the aspect match, checked against `main` (both as stored), scaled to the
// box the main picture would get and turned upright by `orientation`.
// `stored` is the preview's size in the file (it may have been decoded
// smaller); its content's long side must reach the box. Nothing when the
// preview cannot stand for the picture.
std::optional<RgbImage> thumbnail_from_preview(const RgbImage& preview, Size stored, Size main, int orientation);

// The whole step for one file: the first preview (smallest first) that can
// stand for the picture, made into a thumbnail; nothing otherwise.
std::optional<RgbImage> embedded_preview_thumbnail(const std::string& source, std::string_view lower_ext);
// The same from the file's bytes, already read.
std::optional<RgbImage> embedded_preview_thumbnail(ByteSource& file, std::string_view lower_ext);

// Previews are decoded at up to twice the box: enough to cut bars precisely.
Size preview_work_size(Size source);

// Decodes one JPEG preview of `file` at a size fit for the checks above.
std::optional<std::pair<RgbImage, Size>> decode_preview(ByteSource& file, const PreviewSpan& span);

}  // namespace tidelark::thumbnail
