// The movie box reader on arbitrary bytes: top-level walk, moov/meta/keys/ilst,
// the movie header and the creation-date value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/byte_source.hpp"
#include "utils/movie_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  MemorySource source({data, size});
  (void)movie::capture_time(source, size % 2 == 0);
  (void)movie::has_3gp_brand(source);
  (void)movie::creation_date_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
