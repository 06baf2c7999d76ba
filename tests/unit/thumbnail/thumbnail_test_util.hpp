#pragma once

// Helpers of the thumbnail tests: pictures made with ImageMagick at test time,
// and a plain libjpeg reader to look at what we wrote.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/test_support.hpp"

namespace tidelark::thumbnail::testing {

using Rgb = std::array<int, 3>;
inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Runs ImageMagick's convert; false (with its stderr) when it fails.
inline ::testing::AssertionResult magick(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = test::run_process(argv);
  if (r.exit_code == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "convert failed: " << r.err;
}

// A w x h picture in four quadrants: red, green over blue, white. `extra`
// options go before the output name (depth, type, compression...).
inline ::testing::AssertionResult make_quadrants(const std::filesystem::path& out, int w, int h,
                                                 const std::vector<std::string>& extra = {}) {
  const std::string half = std::to_string(w / 2) + "x" + std::to_string(h / 2);
  std::vector<std::string> args{"-size",   half,       "xc:red",  "-size", half,      "xc:lime",
                                "+append", "(",        "-size",   half,    "xc:blue", "-size",
                                half,      "xc:white", "+append", ")",     "-append"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(out.string());
  return magick(args);
}

struct Picture {
  int width = 0, height = 0, components = 0;
  bool baseline = false;
  std::vector<std::array<int, 64>> quant_tables;  // in zigzag order, as stored
  std::vector<std::uint8_t> pixels;

  Rgb at(int x, int y) const {
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // The colour in the middle of the quadrant (qx, qy).
  Rgb quadrant(int qx, int qy) const { return at(width / 4 + qx * width / 2, height / 4 + qy * height / 2); }
};

// Decodes a JPEG at full size with libjpeg (faults end the test through the
// default handler, which exits: only for files we expect to be sound).
inline Picture load_jpeg(const std::filesystem::path& path) {
  Picture out;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return out;
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  out.components = info.num_components;
  out.baseline = !info.progressive_mode && info.arith_code == FALSE && info.data_precision == 8;
  for (auto* table : info.quant_tbl_ptrs) {
    if (table == nullptr) continue;
    std::array<int, 64> values{};
    for (int i = 0; i < 64; ++i) values[i] = table->quantval[i];
    out.quant_tables.push_back(values);
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out.pixels[static_cast<std::size_t>(info.output_scanline) * out.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 40) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

inline std::string show(const Rgb& c) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

}  // namespace tidelark::thumbnail::testing
