/*
 * Compresses a string in memory into one complete gzip member, so a test can build its embedded
 * files itself.
 */
#pragma once

// A gzip member of `data`, as the build's embed step makes them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace tidelark::test {

inline std::vector<unsigned char> gzip(const std::string& data) {
  z_stream stream{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Sized for the worst case, so one deflate call can finish the stream.
  std::vector<unsigned char> out(deflateBound(&stream, data.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace tidelark::test
