#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <libheif/heif.h>

#include "platform/read_only_file.hpp"
#include "platform/shared_library.hpp"
#include "thumbnail/embedded_preview.hpp"
#include "thumbnail/linux/extractors.hpp"
#include "thumbnail/resample.hpp"
#include "utils/byte_source.hpp"
#include "utils/heif_items.hpp"

namespace tidelark::thumbnail {
namespace {

// libheif and its codecs are loaded on the first HEIF file, not at start.
struct Heif {
  std::unique_ptr<platform::SharedLibrary> library;
  decltype(heif_context_alloc)* context_alloc = nullptr;
  decltype(heif_context_free)* context_free = nullptr;
  decltype(heif_context_read_from_reader)* read_from_reader = nullptr;
  decltype(heif_context_get_primary_image_handle)* primary_handle = nullptr;
  decltype(heif_context_get_primary_image_ID)* primary_id = nullptr;
  decltype(heif_image_handle_release)* handle_release = nullptr;
  decltype(heif_image_handle_get_list_of_thumbnail_IDs)* thumbnail_ids = nullptr;
  decltype(heif_image_handle_get_thumbnail)* thumbnail = nullptr;
  decltype(heif_image_handle_get_width)* handle_width = nullptr;
  decltype(heif_image_handle_get_height)* handle_height = nullptr;
  decltype(heif_decode_image)* decode = nullptr;
  decltype(heif_image_release)* image_release = nullptr;
  decltype(heif_image_get_plane_readonly)* plane = nullptr;
  decltype(heif_image_get_width)* image_width = nullptr;
  decltype(heif_image_get_height)* image_height = nullptr;
};

const Heif* heif_library() {
  static const std::unique_ptr<Heif> loaded = [] {
    auto h = std::make_unique<Heif>();
    h->library = platform::SharedLibrary::open(TIDELARK_HEIF_SONAME);
    auto& l = h->library;
    if (!l || !l->bind(h->context_alloc, "heif_context_alloc") || !l->bind(h->context_free, "heif_context_free") ||
        !l->bind(h->read_from_reader, "heif_context_read_from_reader") ||
        !l->bind(h->primary_handle, "heif_context_get_primary_image_handle") ||
        !l->bind(h->primary_id, "heif_context_get_primary_image_ID") ||
        !l->bind(h->handle_release, "heif_image_handle_release") ||
        !l->bind(h->thumbnail_ids, "heif_image_handle_get_list_of_thumbnail_IDs") ||
        !l->bind(h->thumbnail, "heif_image_handle_get_thumbnail") ||
        !l->bind(h->handle_width, "heif_image_handle_get_width") ||
        !l->bind(h->handle_height, "heif_image_handle_get_height") || !l->bind(h->decode, "heif_decode_image") ||
        !l->bind(h->image_release, "heif_image_release") || !l->bind(h->plane, "heif_image_get_plane_readonly") ||
        !l->bind(h->image_width, "heif_image_get_width") || !l->bind(h->image_height, "heif_image_get_height")) {
      h.reset();
    }
    return h;
  }();
  return loaded.get();
}

// libheif reads through our open file: its own open by name would leak the
// descriptor into started programs and wait on a FIFO. Its many small reads
// (box headers of a few bytes, then tiles here and there) are answered from
// a window of the file read in one go, the whole file when it is a photo's
// usual size: on a network share every read is a round trip.
struct SourceReader {
  static constexpr std::size_t kWindow = std::size_t{8} * 1024 * 1024;

  platform::ReadOnlyFile file;
  std::int64_t position = 0;
  std::vector<std::uint8_t> window{};
  std::uint64_t window_at = 0;

  static std::int64_t get_position(void* self) { return static_cast<SourceReader*>(self)->position; }
  static int read(void* data, std::size_t size, void* self) {
    auto& reader = *static_cast<SourceReader*>(self);
    if (!reader.read_at(static_cast<std::uint64_t>(reader.position), data, size)) return 1;
    reader.position += static_cast<std::int64_t>(size);
    return 0;
  }

  bool read_at(std::uint64_t at, void* data, std::size_t size) {
    if (size > kWindow) {
      auto got = file.read_at(at, data, size);
      return got && *got == size;
    }
    if (at < window_at || at + size > window_at + window.size()) {
      if (at > file.size() || file.size() - at < size) return false;
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, file.size() - at));
      window.resize(length);
      auto got = file.read_at(at, window.data(), length);
      if (!got || *got < size) {
        window.clear();
        return false;
      }
      window.resize(*got);
      window_at = at;
    }
    if (size > 0) std::memcpy(data, window.data() + (at - window_at), size);
    return true;
  }
  static int seek(std::int64_t position, void* self) {
    auto& reader = *static_cast<SourceReader*>(self);
    if (position < 0 || static_cast<std::uint64_t>(position) > reader.file.size()) return 1;
    reader.position = position;
    return 0;
  }
  static heif_reader_grow_status wait_for_file_size(std::int64_t target, void* self) {
    return target >= 0 && static_cast<std::uint64_t>(target) <= static_cast<SourceReader*>(self)->file.size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
  }
};

// The same window for our own look at the file's items: no second open.
class WindowSource final : public ByteSource {
 public:
  explicit WindowSource(SourceReader& reader) : reader_(reader) {}
  std::uint64_t size() const override { return reader_.file.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return contains(offset, out.size()) && reader_.read_at(offset, out.data(), out.size());
  }

 private:
  SourceReader& reader_;
};

constexpr heif_reader kSourceReader = {1, SourceReader::get_position, SourceReader::read, SourceReader::seek,
                                       SourceReader::wait_for_file_size};

using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;

// A HEIF file read by libheif, with its primary picture.
struct OpenedHeif {
  const Heif* lib;
  // Declared before the context: libheif reads from it until the end.
  std::unique_ptr<SourceReader> reader;
  Context context;
  Handle primary;
  WindowSource items;  // the same file, for our own look at its items
  Size main;           // the primary picture as shown, after the file's own turns

  // A picture whose bytes lie past the end of a cut-off file is refused
  // before decoding: libheif would work through every tile it still has.
  bool whole(heif_item_id item) { return heif::item_data_in_file(items, item); }
  bool primary_whole() {
    heif_item_id id = 0;
    return lib->primary_id(context.get(), &id).code == heif_error_Ok && whole(id);
  }

  // A picture of the file (libheif turns it as the file says), scaled on
  // the way to rule(its size).
  std::optional<RgbImage> decode(const heif_image_handle* handle, SizeRule rule) const {
    using Image = std::unique_ptr<heif_image, decltype(lib->image_release)>;
    const int w = lib->handle_width(handle), h = lib->handle_height(handle);
    if (w <= 0 || h <= 0 || !within_decode_limit(w, h, 3) || !within_pixel_budget(w, h)) return std::nullopt;
    heif_image* decoded = nullptr;
    if (lib->decode(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
        heif_error_Ok) {
      return std::nullopt;
    }
    Image image(decoded, lib->image_release);
    int stride = 0;
    const std::uint8_t* pixels = lib->plane(image.get(), heif_channel_interleaved, &stride);
    const Size size{lib->image_width(image.get(), heif_channel_interleaved),
                    lib->image_height(image.get(), heif_channel_interleaved)};
    if (pixels == nullptr || size.width <= 0 || size.height <= 0 || stride < size.width * 3) return std::nullopt;
    AreaResampler resampler(size, rule(size));
    for (int y = 0; y < size.height; ++y) resampler.push_row(pixels + static_cast<std::size_t>(y) * stride, 3);
    return resampler.finish();
  }
};

std::optional<OpenedHeif> open_heif(const std::string& source) {
  const Heif* lib = heif_library();
  if (lib == nullptr) return std::nullopt;
  auto file = platform::ReadOnlyFile::open_regular(source);
  if (!file) return std::nullopt;
  auto reader = std::make_unique<SourceReader>(SourceReader{std::move(*file)});
  WindowSource items(*reader);
  OpenedHeif heif{lib,
                  std::move(reader),
                  Context(lib->context_alloc(), lib->context_free),
                  Handle(nullptr, lib->handle_release),
                  items,
                  {}};
  if (!heif.context) return std::nullopt;
  if (lib->read_from_reader(heif.context.get(), &kSourceReader, heif.reader.get(), nullptr).code != heif_error_Ok) {
    return std::nullopt;
  }
  heif_image_handle* raw = nullptr;
  if (lib->primary_handle(heif.context.get(), &raw).code != heif_error_Ok) return std::nullopt;
  heif.primary.reset(raw);
  heif.main = {lib->handle_width(raw), lib->handle_height(raw)};
  return heif;
}

}  // namespace

std::optional<RgbImage> heif_thumbnail(const std::string& source) {
  auto heif = open_heif(source);
  if (!heif) return std::nullopt;
  const Heif* lib = heif->lib;
  // The thumbnail item spares decoding the full picture, when it shows the
  // same picture.
  heif_item_id id = 0;
  heif_image_handle* raw = nullptr;
  if (lib->thumbnail_ids(heif->primary.get(), &id, 1) == 1 && heif->whole(id) &&
      lib->thumbnail(heif->primary.get(), id, &raw).code == heif_error_Ok) {
    Handle thumbnail(raw, lib->handle_release);
    const Size stored{lib->handle_width(thumbnail.get()), lib->handle_height(thumbnail.get())};
    if (auto preview = heif->decode(thumbnail.get(), preview_work_size)) {
      if (auto made = thumbnail_from_preview(*preview, stored, heif->main, 1)) return made;
    }
  }
  // Then the EXIF thumbnail, stored unturned like the EXIF orientation says.
  if (auto set = find_exif_thumbnail(heif->items)) {
    const Size main_stored = set->orientation >= 5 ? Size{heif->main.height, heif->main.width} : heif->main;
    for (const auto& span : set->jpegs) {
      auto preview = decode_preview(heif->items, span);
      if (!preview) continue;
      if (auto made = thumbnail_from_preview(preview->first, preview->second, main_stored, set->orientation)) {
        return made;
      }
    }
  }
  if (!heif->primary_whole()) return std::nullopt;
  return heif->decode(heif->primary.get(), fit_box_size);
}

std::optional<RgbImage> heif_picture(const std::string& source, SizeRule rule) {
  auto heif = open_heif(source);
  if (!heif || !heif->primary_whole()) return std::nullopt;
  return heif->decode(heif->primary.get(), rule);
}

}  // namespace tidelark::thumbnail
