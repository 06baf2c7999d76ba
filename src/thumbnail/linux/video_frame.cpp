#include <memory>

#include <libffmpegthumbnailer/videothumbnailerc.h>

#include "platform/read_only_file.hpp"
#include "platform/shared_library.hpp"
#include "thumbnail/linux/extractors.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

// libffmpegthumbnailer brings all of FFmpeg with it (over 150 libraries), so
// it is loaded on the first video rather than at every start.
struct Thumbnailer {
  std::unique_ptr<platform::SharedLibrary> library;
  decltype(video_thumbnailer_create)* create = nullptr;
  decltype(video_thumbnailer_destroy)* destroy = nullptr;
  decltype(video_thumbnailer_create_image_data)* create_data = nullptr;
  decltype(video_thumbnailer_destroy_image_data)* destroy_data = nullptr;
  decltype(video_thumbnailer_set_size)* set_size = nullptr;
  decltype(video_thumbnailer_generate_thumbnail_to_buffer)* generate = nullptr;
};

const Thumbnailer* thumbnailer_library() {
  static const std::unique_ptr<Thumbnailer> loaded = [] {
    auto t = std::make_unique<Thumbnailer>();
    t->library = platform::SharedLibrary::open(TIDELARK_FFMPEGTHUMBNAILER_SONAME);
    if (!t->library || !t->library->bind(t->create, "video_thumbnailer_create") ||
        !t->library->bind(t->destroy, "video_thumbnailer_destroy") ||
        !t->library->bind(t->create_data, "video_thumbnailer_create_image_data") ||
        !t->library->bind(t->destroy_data, "video_thumbnailer_destroy_image_data") ||
        !t->library->bind(t->set_size, "video_thumbnailer_set_size") ||
        !t->library->bind(t->generate, "video_thumbnailer_generate_thumbnail_to_buffer")) {
      t.reset();
    }
    return t;
  }();
  return loaded.get();
}

}  // namespace

std::optional<RgbImage> video_frame(const std::string& source) {
  const Thumbnailer* lib = thumbnailer_library();
  if (lib == nullptr) return std::nullopt;
  std::unique_ptr<video_thumbnailer, void (*)(video_thumbnailer*)> thumbnailer(lib->create(), lib->destroy);
  std::unique_ptr<image_data, void (*)(image_data*)> data(lib->create_data(), lib->destroy_data);
  if (!thumbnailer || !data) return std::nullopt;
  thumbnailer->thumbnail_image_type = Rgb;
  thumbnailer->maintain_aspect_ratio = 1;
  lib->set_size(thumbnailer.get(), kBox, kBox);
  // Opened and checked here; FFmpeg, which opens by name, reads this very
  // file through its descriptor.
  auto file = platform::ReadOnlyFile::open_regular(source);
  if (!file) return std::nullopt;
  if (lib->generate(thumbnailer.get(), file->name_of_open_file().c_str(), data.get()) != 0) return std::nullopt;

  const Size size{data->image_data_width, data->image_data_height};
  if (size.width <= 0 || size.height <= 0 || data->image_data_ptr == nullptr ||
      static_cast<long long>(data->image_data_size) < static_cast<long long>(size.width) * size.height * 3) {
    return std::nullopt;
  }
  AreaResampler resampler(size, fit_box_size(size));
  for (int y = 0; y < size.height; ++y) {
    resampler.push_row(data->image_data_ptr + static_cast<std::size_t>(y) * size.width * 3, 3);
  }
  return resampler.finish();
}

}  // namespace tidelark::thumbnail
