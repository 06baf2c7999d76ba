// Video frames through FFmpeg's own libraries, read through our open file
// in large blocks: FFmpeg's file reader asks for 32 KiB at a time, each a
// round trip on a network share, and the demuxer seeks between tracks.

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "platform/read_only_file.hpp"
#include "platform/shared_library.hpp"
#include "thumbnail/linux/extractors.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

// FFmpeg brings over 150 libraries with it, so it is loaded on the first
// video rather than at every start; the versions are the headers' own, whose
// structures we read.
struct Ffmpeg {
  std::unique_ptr<platform::SharedLibrary> format, codec, util, scale;
  decltype(avformat_alloc_context)* format_alloc = nullptr;
  decltype(avformat_open_input)* open_input = nullptr;
  decltype(avformat_find_stream_info)* find_stream_info = nullptr;
  decltype(av_find_best_stream)* best_stream = nullptr;
  decltype(av_read_frame)* read_frame = nullptr;
  decltype(av_seek_frame)* seek_frame = nullptr;
  decltype(avformat_close_input)* close_input = nullptr;
  decltype(avformat_free_context)* format_free = nullptr;
  decltype(avio_alloc_context)* io_alloc = nullptr;
  decltype(avio_context_free)* io_free = nullptr;
  decltype(av_stream_get_side_data)* side_data = nullptr;
  decltype(avcodec_alloc_context3)* codec_alloc = nullptr;
  decltype(avcodec_parameters_to_context)* parameters_to_context = nullptr;
  decltype(avcodec_open2)* codec_open = nullptr;
  decltype(avcodec_send_packet)* send_packet = nullptr;
  decltype(avcodec_receive_frame)* receive_frame = nullptr;
  decltype(avcodec_free_context)* codec_free = nullptr;
  decltype(av_packet_alloc)* packet_alloc = nullptr;
  decltype(av_packet_free)* packet_free = nullptr;
  decltype(av_packet_unref)* packet_unref = nullptr;
  decltype(av_malloc)* alloc = nullptr;
  decltype(av_freep)* freep = nullptr;
  decltype(av_frame_alloc)* frame_alloc = nullptr;
  decltype(av_frame_free)* frame_free = nullptr;
  decltype(av_log_set_level)* log_level = nullptr;
  decltype(av_display_rotation_get)* rotation = nullptr;
  decltype(sws_getContext)* sws_context = nullptr;
  decltype(::sws_scale)* scale_rows = nullptr;
  decltype(sws_freeContext)* sws_free = nullptr;
};

std::string soname(const char* name, int major) { return std::string(name) + ".so." + std::to_string(major); }

// Never unloaded: an extraction past its deadline may still run in it when
// the process ends.
const Ffmpeg* ffmpeg_library() {
  static const Ffmpeg* const loaded = [] {
    auto f = std::make_unique<Ffmpeg>();
    f->util = platform::SharedLibrary::open(soname("libavutil", LIBAVUTIL_VERSION_MAJOR));
    f->codec = platform::SharedLibrary::open(soname("libavcodec", LIBAVCODEC_VERSION_MAJOR));
    f->format = platform::SharedLibrary::open(soname("libavformat", LIBAVFORMAT_VERSION_MAJOR));
    f->scale = platform::SharedLibrary::open(soname("libswscale", LIBSWSCALE_VERSION_MAJOR));
    if (!f->util || !f->codec || !f->format || !f->scale) return static_cast<Ffmpeg*>(nullptr);
    const auto& fmt = *f->format;
    const auto& cod = *f->codec;
    const auto& utl = *f->util;
    const auto& sws = *f->scale;
    const bool bound =
        fmt.bind(f->format_alloc, "avformat_alloc_context") && fmt.bind(f->open_input, "avformat_open_input") &&
        fmt.bind(f->find_stream_info, "avformat_find_stream_info") && fmt.bind(f->best_stream, "av_find_best_stream") &&
        fmt.bind(f->read_frame, "av_read_frame") && fmt.bind(f->seek_frame, "av_seek_frame") &&
        fmt.bind(f->close_input, "avformat_close_input") && fmt.bind(f->format_free, "avformat_free_context") &&
        fmt.bind(f->io_alloc, "avio_alloc_context") && fmt.bind(f->io_free, "avio_context_free") &&
        fmt.bind(f->side_data, "av_stream_get_side_data") && cod.bind(f->codec_alloc, "avcodec_alloc_context3") &&
        cod.bind(f->parameters_to_context, "avcodec_parameters_to_context") &&
        cod.bind(f->codec_open, "avcodec_open2") && cod.bind(f->send_packet, "avcodec_send_packet") &&
        cod.bind(f->receive_frame, "avcodec_receive_frame") && cod.bind(f->codec_free, "avcodec_free_context") &&
        cod.bind(f->packet_alloc, "av_packet_alloc") && cod.bind(f->packet_free, "av_packet_free") &&
        cod.bind(f->packet_unref, "av_packet_unref") && utl.bind(f->alloc, "av_malloc") &&
        utl.bind(f->freep, "av_freep") && utl.bind(f->frame_alloc, "av_frame_alloc") &&
        utl.bind(f->frame_free, "av_frame_free") && utl.bind(f->log_level, "av_log_set_level") &&
        utl.bind(f->rotation, "av_display_rotation_get") && sws.bind(f->sws_context, "sws_getContext") &&
        sws.bind(f->scale_rows, "sws_scale") && sws.bind(f->sws_free, "sws_freeContext");
    if (!bound) return static_cast<Ffmpeg*>(nullptr);
    // FFmpeg writes its complaints about broken files to stderr; we write no log.
    f->log_level(AV_LOG_QUIET);
    return f.release();
  }();
  return loaded;
}

// FFmpeg's reads, answered from blocks of the file read in one go: a block
// costs one round trip on a share, where FFmpeg's own reads cost dozens.
// Two blocks are kept, for a demuxer that alternates between neighbours.
class BlockReader {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  BlockReader(const platform::ReadOnlyFile& file, const std::atomic<bool>& stop) : file_(file), stop_(stop) {}

  static int read(void* self, std::uint8_t* out, int size) { return static_cast<BlockReader*>(self)->read(out, size); }
  static std::int64_t seek(void* self, std::int64_t offset, int whence) {
    return static_cast<BlockReader*>(self)->seek(offset, whence);
  }
  static int interrupted(void* self) { return static_cast<BlockReader*>(self)->stop_.load() ? 1 : 0; }

 private:
  struct Block {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
  };

  int read(std::uint8_t* out, int size) {
    if (stop_.load()) return AVERROR_EXIT;
    if (size <= 0) return 0;
    const std::uint64_t length = file_.size();
    if (position_ >= length) return AVERROR_EOF;
    const Block* block = block_at(position_);
    if (block == nullptr) return AVERROR(EIO);
    const std::uint64_t offset = position_ - block->at;
    if (offset >= block->bytes.size()) return AVERROR_EOF;  // the file got shorter
    const auto n =
        static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), block->bytes.size() - offset));
    std::memcpy(out, block->bytes.data() + offset, static_cast<std::size_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    return n;
  }

  std::int64_t seek(std::int64_t offset, int whence) {
    const auto length = static_cast<std::int64_t>(file_.size());
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return length;
      case SEEK_SET:
        to = offset;
        break;
      case SEEK_CUR:
        to = static_cast<std::int64_t>(position_) + offset;
        break;
      case SEEK_END:
        to = length + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    position_ = static_cast<std::uint64_t>(to);
    return to;
  }

  const Block* block_at(std::uint64_t position) {
    const std::uint64_t at = position - position % kBlock;
    for (const Block& block : blocks_) {
      if (!block.bytes.empty() && block.at == at) return &block;
    }
    Block& block = blocks_[next_];
    next_ = (next_ + 1) % blocks_.size();
    block.at = at;
    block.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, file_.size() - at)));
    auto got = file_.read_at(at, block.bytes.data(), block.bytes.size());
    if (!got) {
      block.bytes.clear();
      return nullptr;
    }
    block.bytes.resize(*got);
    return &block;
  }

  const platform::ReadOnlyFile& file_;
  const std::atomic<bool>& stop_;
  std::uint64_t position_ = 0;
  std::array<Block, 2> blocks_;
  std::size_t next_ = 0;
};

// Bounds on one extraction of a broken file: packets read in all, and
// packets of the video stream sent to the decoder without a frame coming out.
constexpr int kMostPackets = 4000;
constexpr int kMostVideoPackets = 600;
constexpr std::size_t kIoBuffer = std::size_t{64} * 1024;

// The clockwise turn the stream's display matrix asks for, as an EXIF
// orientation (1, 3, 6 or 8).
int stream_orientation(const Ffmpeg& lib, AVStream* stream) {
  const auto* matrix = reinterpret_cast<const std::int32_t*>(lib.side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix == nullptr) return 1;
  const double counterclockwise = lib.rotation(matrix);
  if (counterclockwise != counterclockwise) return 1;  // NaN: no rotation to be had
  int clockwise = static_cast<int>(-counterclockwise + (counterclockwise < 0 ? 0.5 : -0.5)) % 360;
  if (clockwise < 0) clockwise += 360;
  switch ((clockwise + 45) / 90 % 4) {
    case 1:
      return 6;
    case 2:
      return 3;
    case 3:
      return 8;
    default:
      return 1;
  }
}

struct Demuxed {
  const Ffmpeg& lib;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;

  ~Demuxed() {
    lib.frame_free(&frame);
    lib.packet_free(&packet);
    lib.codec_free(&codec);
    if (format != nullptr) lib.close_input(&format);
    if (io != nullptr) {
      lib.freep(static_cast<void*>(&io->buffer));
      lib.io_free(&io);
    }
  }
};

// The frame shown 10 % into the video (the first one when it cannot seek),
// display-shaped, scaled to rule(its size) and turned upright.
std::optional<RgbImage> extract(const Ffmpeg& lib, const platform::ReadOnlyFile& file, SizeRule rule,
                                const std::atomic<bool>& stop) {
  BlockReader reader(file, stop);
  Demuxed d{lib};
  auto* buffer = static_cast<unsigned char*>(lib.alloc(kIoBuffer));
  if (buffer == nullptr) return std::nullopt;
  d.io = lib.io_alloc(buffer, static_cast<int>(kIoBuffer), 0, &reader, BlockReader::read, nullptr, BlockReader::seek);
  if (d.io == nullptr) {
    lib.freep(static_cast<void*>(&buffer));
    return std::nullopt;
  }
  AVFormatContext* format = lib.format_alloc();
  if (format == nullptr) return std::nullopt;
  format->pb = d.io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->interrupt_callback = {BlockReader::interrupted, &reader};
  // On failure FFmpeg frees the context itself.
  if (lib.open_input(&format, "", nullptr, nullptr) < 0) return std::nullopt;
  d.format = format;
  if (lib.find_stream_info(format, nullptr) < 0) return std::nullopt;
  const AVCodec* decoder = nullptr;
  const int index = lib.best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) return std::nullopt;
  AVStream* stream = format->streams[index];
  // Cover art is a picture, not a frame of the video: the desktop shows frames.
  if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return std::nullopt;
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0 ||
      !within_pixel_budget(static_cast<std::uint64_t>(parameters->width),
                           static_cast<std::uint64_t>(parameters->height))) {
    return std::nullopt;
  }
  d.codec = lib.codec_alloc(decoder);
  if (d.codec == nullptr || lib.parameters_to_context(d.codec, parameters) < 0) return std::nullopt;
  d.codec->thread_count = 1;
  if (lib.codec_open(d.codec, decoder, nullptr) < 0) return std::nullopt;
  d.packet = lib.packet_alloc();
  d.frame = lib.frame_alloc();
  if (d.packet == nullptr || d.frame == nullptr) return std::nullopt;

  // A failed seek leaves the demuxer at the start, where find_stream_info
  // left it: the first frame then stands in.
  if (format->duration > 0) {
    lib.seek_frame(format, -1, format->duration / 10, AVSEEK_FLAG_BACKWARD);
  }
  bool got = false;
  int video_packets = 0;
  for (int packets = 0; !got && packets < kMostPackets && video_packets < kMostVideoPackets && !stop.load();
       ++packets) {
    const int read = lib.read_frame(format, d.packet);
    if (read < 0) {
      // The end: what the decoder still holds comes out.
      lib.send_packet(d.codec, nullptr);
      got = lib.receive_frame(d.codec, d.frame) == 0;
      break;
    }
    if (d.packet->stream_index == index) {
      ++video_packets;
      if (lib.send_packet(d.codec, d.packet) >= 0) got = lib.receive_frame(d.codec, d.frame) == 0;
    }
    lib.packet_unref(d.packet);
  }
  if (!got || stop.load()) return std::nullopt;

  const AVFrame& frame = *d.frame;
  if (frame.width <= 0 || frame.height <= 0 ||
      !within_pixel_budget(static_cast<std::uint64_t>(frame.width), static_cast<std::uint64_t>(frame.height))) {
    return std::nullopt;
  }
  // Pixels that are not square are shown wider or narrower than stored.
  Size shown{frame.width, frame.height};
  const AVRational aspect = frame.sample_aspect_ratio;
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
    const long long width = static_cast<long long>(frame.width) * aspect.num / aspect.den;
    if (width > 0 && width <= 65535) shown.width = static_cast<int>(width);
  }
  const Size wanted = rule(shown);
  if (wanted.width <= 0 || wanted.height <= 0 ||
      !within_decode_limit(static_cast<std::uint64_t>(wanted.width), static_cast<std::uint64_t>(wanted.height), 3)) {
    return std::nullopt;
  }
  SwsContext* scaler =
      lib.sws_context(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), wanted.width, wanted.height,
                      AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
  if (scaler == nullptr) return std::nullopt;
  // swscale's vector code may write past the end of a row: it gets padded
  // rows of its own, copied out after.
  const std::size_t row = static_cast<std::size_t>(wanted.width) * 3;
  const std::size_t stride = (row + 63) / 64 * 64 + 64;
  std::vector<std::uint8_t> scaled(stride * (static_cast<std::size_t>(wanted.height) + 1));
  std::uint8_t* planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  const int rows = lib.scale_rows(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  lib.sws_free(scaler);
  if (rows != wanted.height) return std::nullopt;
  RgbImage image(wanted.width, wanted.height);
  for (int y = 0; y < wanted.height; ++y) {
    std::memcpy(image.at(0, y), scaled.data() + stride * static_cast<std::size_t>(y), row);
  }
  return apply_orientation(image, stream_orientation(lib, stream));
}

// One extraction, shared by the request that waits for it and the thread
// that does it; the request may stop waiting first.
struct Extraction {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  std::optional<RgbImage> frame;
};

// A request stops waiting at its deadline and tells the extraction to stop,
// which it does at its next read or packet; a single long decode still runs
// out on its own thread. A file still being worked on so is not asked again
// (the preview would otherwise wait once more for its thumbnail), and few
// may run late at once: past that, videos get no frame until one of them
// ends.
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
  const Ffmpeg* lib = ffmpeg_library();
  if (lib == nullptr || !late_extractions().admits(source)) return std::nullopt;
  // Opened and checked here: a FIFO named like a video is never waited on.
  auto file = platform::ReadOnlyFile::open_regular(source);
  if (!file) return std::nullopt;

  auto job = std::make_shared<Extraction>();
  try {
    std::thread([job, lib, file = std::move(*file), rule, source] {
      auto frame = extract(*lib, file, rule, job->stop);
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
    job->stop = true;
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
