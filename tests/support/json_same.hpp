#pragma once

// Comparing parsed values kind for kind, for holding one parser to another.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "config/json_read.hpp"

namespace tidelark::test {

// Equal values of equal kinds: the library's == holds 1 == 1.0, 0 == -0 and 0.0 == -0.0.
inline bool same_json(const json::Json& a, const json::Json& b) {
  using Json = json::Json;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::array:
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_json);
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x.key() != y.key() || !same_json(*x, *y)) return false;
      }
      return true;
    }
    case Json::value_t::number_float:
      return a.get<double>() == b.get<double>() && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    default:
      return a == b;
  }
}

// Levels of arrays and objects: 0 for a scalar.
inline std::size_t json_depth(const json::Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, json_depth(item));
  return deepest + 1;
}

}  // namespace tidelark::test
