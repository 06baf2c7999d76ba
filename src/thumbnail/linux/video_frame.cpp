#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <libffmpegthumbnailer/videothumbnailerc.h>

#include "platform/read_only_file.hpp"
#include "platform/shared_library.hpp"
#include "thumbnail/linux/extractors.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

// FFmpeg's AV_LOG_QUIET; its headers are not needed for one number.
constexpr int kAvLogQuiet = -8;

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
  void (*log_level)(int) = nullptr;  // FFmpeg's av_log_set_level, loaded with the thumbnailer
};

// Never unloaded: an extraction past its deadline may still run in it when
// the process ends.
const Thumbnailer* thumbnailer_library() {
  static const Thumbnailer* const loaded = [] {
    auto t = std::make_unique<Thumbnailer>();
    t->library = platform::SharedLibrary::open(TIDELARK_FFMPEGTHUMBNAILER_SONAME);
    if (!t->library || !t->library->bind(t->create, "video_thumbnailer_create") ||
        !t->library->bind(t->destroy, "video_thumbnailer_destroy") ||
        !t->library->bind(t->create_data, "video_thumbnailer_create_image_data") ||
        !t->library->bind(t->destroy_data, "video_thumbnailer_destroy_image_data") ||
        !t->library->bind(t->set_size, "video_thumbnailer_set_size") ||
        !t->library->bind(t->generate, "video_thumbnailer_generate_thumbnail_to_buffer")) {
      return static_cast<Thumbnailer*>(nullptr);
    }
    // FFmpeg writes its complaints about broken files to stderr; we write no log.
    if (t->library->bind(t->log_level, "av_log_set_level")) t->log_level(kAvLogQuiet);
    return t.release();
  }();
  return loaded;
}

// The frame as the extractor gives it; scaling it is left to the caller, so
// only the extractor's own work counts against the deadline.
std::optional<RgbImage> extract(const Thumbnailer* lib, const platform::ReadOnlyFile& file, SizeRule rule) {
  std::unique_ptr<video_thumbnailer, void (*)(video_thumbnailer*)> thumbnailer(lib->create(), lib->destroy);
  std::unique_ptr<image_data, void (*)(image_data*)> data(lib->create_data(), lib->destroy_data);
  if (!thumbnailer || !data) return std::nullopt;
  thumbnailer->thumbnail_image_type = Rgb;
  thumbnailer->maintain_aspect_ratio = 1;
  // FFmpeg scales to the thumbnail box on the way; any other size is taken
  // from the frame as stored (0: the video's own size), so nothing is enlarged.
  const int box = rule == fit_box_size ? kBox : 0;
  lib->set_size(thumbnailer.get(), box, box);
  // FFmpeg, which opens by name, reads this very file through its descriptor.
  if (lib->generate(thumbnailer.get(), file.name_of_open_file().c_str(), data.get()) != 0) return std::nullopt;

  const Size size{data->image_data_width, data->image_data_height};
  if (size.width <= 0 || size.height <= 0 || data->image_data_ptr == nullptr ||
      static_cast<long long>(data->image_data_size) < static_cast<long long>(size.width) * size.height * 3) {
    return std::nullopt;
  }
  RgbImage frame(size.width, size.height);
  std::memcpy(frame.pixels.data(), data->image_data_ptr, frame.pixels.size());
  return frame;
}

// One extraction, shared by the request that waits for it and the thread
// that does it; the request may stop waiting first.
struct Extraction {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  std::optional<RgbImage> frame;
};

// The thumbnailer cannot be interrupted (handing it a format context that
// carries FFmpeg's interrupt callback crashes FFmpeg when the thumbnailer
// retries a failed seek), so a request stops waiting at its deadline and the
// extraction runs out on its own thread. A file still being worked on so is
// not asked again (the preview would otherwise wait once more for its
// thumbnail), and few may run late at once: past that, videos get no frame
// until one of them ends.
constexpr std::size_t kMostLate = 2;

struct LateExtractions {
  std::mutex mutex;
  std::set<std::string> sources;

  bool admits(const std::string& source) {
    const std::lock_guard lock(mutex);
    return sources.size() < kMostLate && !sources.contains(source);
  }
  void add(const std::string& source) {
    const std::lock_guard lock(mutex);
    sources.insert(source);
  }
  void remove(const std::string& source) {
    const std::lock_guard lock(mutex);
    sources.erase(source);
  }
};

LateExtractions& late_extractions() {
  static LateExtractions* const late = new LateExtractions;  // outlives the threads it counts
  return *late;
}

}  // namespace

std::optional<RgbImage> video_frame(const std::string& source, std::chrono::milliseconds within, SizeRule rule) {
  const Thumbnailer* lib = thumbnailer_library();
  if (lib == nullptr || !late_extractions().admits(source)) return std::nullopt;
  // Opened and checked here: a FIFO named like a video is never waited on.
  auto file = platform::ReadOnlyFile::open_regular(source);
  if (!file) return std::nullopt;

  auto job = std::make_shared<Extraction>();
  try {
    std::thread([job, lib, file = std::move(*file), rule, source] {
      auto frame = extract(lib, file, rule);
      const std::lock_guard lock(job->mutex);
      job->frame = std::move(frame);
      job->done = true;
      if (job->abandoned) late_extractions().remove(source);
      job->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had: no frame, as when the library is missing
  }

  std::unique_lock lock(job->mutex);
  if (!job->finished.wait_for(lock, within, [&] { return job->done; })) {
    job->abandoned = true;
    late_extractions().add(source);
    return std::nullopt;
  }
  if (!job->frame) return std::nullopt;
  const Size stored{job->frame->width, job->frame->height};
  const Size wanted = rule(stored);
  if (wanted == stored) return std::move(job->frame);
  return resample(*job->frame, wanted);
}

}  // namespace tidelark::thumbnail
