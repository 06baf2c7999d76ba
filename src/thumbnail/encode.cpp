/*
 * Encodes a picture to JPEG in memory, then writes the bytes to a staged file and commits it as
 * the target. Encoding comes first, so a picture that cannot be encoded creates no file.
 */
#include "thumbnail/encode.hpp"

#include "platform/whole_file.hpp"

namespace tidelark::thumbnail {

std::expected<std::uint64_t, WriteFailure> write_thumbnail(const std::filesystem::path& target, const RgbImage& image,
                                                           std::string_view comment) {
  using Stage = WriteFailure::Stage;
  auto encoded = encode_jpeg(image, comment);
  if (!encoded) return std::unexpected(WriteFailure{Stage::Encode, std::move(encoded.error())});
  auto staged = platform::StagedFile::create(target);
  if (!staged) return std::unexpected(WriteFailure{Stage::Create, std::move(staged.error())});
  // A thumbnail can be made again: no wait for the disk.
  auto written = staged->write(*encoded);
  if (written) written = staged->commit(platform::StagedFile::Durability::Cached);
  // Write and commit failures share the Encode stage; only a failed create gets the other prefix.
  if (!written) return std::unexpected(WriteFailure{Stage::Encode, std::move(written.error())});
  return encoded->size();
}

std::string write_failure_text(const WriteFailure& failure) {
  return (failure.stage == WriteFailure::Stage::Create ? "创建缩略图文件失败: " : "编码缩略图失败: ") + failure.text;
}

}  // namespace tidelark::thumbnail
