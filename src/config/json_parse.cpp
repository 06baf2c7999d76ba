// The bounded reader behind json::parse_bounded: strict JSON text (as the
// library reads it: UTF-8 checked, a leading byte-order mark skipped) into
// the library's values, in one pass, within kMaxDepth and parsed_bytes_bound.
//
// It is ours rather than the library's for time and memory: the library's
// lexer copies every byte into a growing token buffer, which alone takes
// most of the time on a large batch, and its strings and containers keep
// their growth slack. Here a string is made once at its exact size from the
// text, and a container is made at its exact size when it closes, so the
// estimate charged against the bound is close to what the allocator holds.

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/json_read.hpp"

namespace tidelark::json {
namespace {

using Members = Json::object_t::Container;

// What the allocator hands out for `bytes`: its header, rounded to 16, at least 32.
constexpr std::size_t chunk(std::size_t bytes) {
  std::size_t size = (bytes + 8 + 15) & ~std::size_t{15};
  return size < 32 ? 32 : size;
}

// A text's own buffer; short texts live inside the string object itself.
constexpr std::size_t text_bytes(std::size_t length) { return length < 16 ? 0 : chunk(length + 1); }

// A value's string object lives on the heap, apart from its characters.
constexpr std::size_t kStringHolder = chunk(sizeof(std::string));
// An array's or object's vector header, on the heap.
constexpr std::size_t kContainerHolder = chunk(sizeof(Members));
// Past this many keys, a repeated key is found through an index, so that a
// wide object stays linear.
constexpr std::size_t kLinearKeys = 16;
constexpr std::size_t kIndexEntry = 64;

// Character classes inside a string: 0 plain, 1 ends or escapes, 2 control, 3 UTF-8 lead or stray.
constexpr std::array<std::uint8_t, 256> kStringClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 2;
  table['"'] = 1;
  table['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) table[c] = 3;
  return table;
}();

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629), or 0.
std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
  auto in = [&](std::size_t i, unsigned lo, unsigned hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
  unsigned lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (lead == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (lead == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (lead == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The library's words quote what it read last, which for a string never
// closed is the rest of the text: past these lengths (of the token at fault,
// of the whole text) the fault is told by its place alone.
constexpr std::size_t kLongToken = 1024;
constexpr std::size_t kLongText = std::size_t{1} << 20;

// A syntax fault is described in the library's own words (position, what
// was expected): it reads the text again, which costs time only on a text
// already refused, and stops where this reader's depth bound would have.
std::string describe_syntax_fault(std::string_view text) {
  struct Describer final : nlohmann::json_sax<Json> {
    std::size_t depth = 0;
    std::string fault;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return ++depth <= kMaxDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return ++depth <= kMaxDepth; }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
      std::string_view what = error.what();
      // "[json.exception.parse_error.101] parse error at ...": the tag is for programmers.
      if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos) {
        what.remove_prefix(end + 2);
      }
      fault = std::string(what);
      return false;
    }
  } describer;
  if (Json::sax_parse(text.begin(), text.end(), &describer)) {
    // The library ends the text at a NUL byte and ignores the rest.
    return "the text goes on after a NUL character";
  }
  return describer.fault.empty() ? std::string("not JSON") : std::move(describer.fault);
}

class Reader {
 public:
  Reader(std::string_view text, const DuplicateKeyHook& on_duplicate)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        token_(p_),
        on_duplicate_(on_duplicate),
        bound_(parsed_bytes_bound(text.size())) {}

  std::optional<Json> read_document() {
    // The library skips a byte-order mark at the start; so does this reader.
    if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
    skip_space();
    Json root;
    if (!value(root, 0)) return std::nullopt;
    skip_space();
    token_ = p_;
    if (p_ != end_) return std::nullopt;
    return root;
  }

  bool failed_on_syntax() const { return !fault_; }
  // Where the token at fault starts, and how far this reader got into it.
  std::size_t token_offset() const { return static_cast<std::size_t>(token_ - begin_); }
  std::size_t token_length() const { return static_cast<std::size_t>(p_ - token_); }
  ParseFault take_fault() { return std::move(*fault_); }

 private:
  // Values of the containers still open, each container's after those of
  // the one around it; moved into a value of exact size when it closes.
  struct Member {
    std::string key;
    Json value;
    bool told = false;  // the caller knows this key was given again
  };

  bool charge(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ <= bound_) return true;
    if (!fault_) {
      fault_ = {ParseFault::Kind::TooLarge, "the value would take more than " +
                                                std::to_string(bound_ / (std::size_t{1024} * 1024)) + " MiB in memory"};
    }
    return false;
  }

  // Room for one more entry in a stack of open values, charged as it grows:
  // while a vector moves it holds its old and its new buffer.
  template <class T>
  bool make_room(std::vector<T>& stack) {
    if (stack.size() < stack.capacity()) return true;
    std::size_t grown = stack.capacity() < 16 ? 16 : stack.capacity() * 2;
    if (!charge(grown * sizeof(T))) return false;
    stack.reserve(grown);
    return true;
  }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  bool value(Json& out, std::size_t depth) {
    token_ = p_;
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text) || !charge(kStringHolder + text_bytes(text.size()))) return false;
        out = Json(std::move(text));
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return number(out);
    }
  }

  bool open(std::size_t depth) {
    if (depth > kMaxDepth) {
      fault_ = {ParseFault::Kind::TooDeep, "the value nests deeper than " + std::to_string(kMaxDepth) + " levels"};
      return false;
    }
    ++p_;
    skip_space();
    return charge(kContainerHolder);
  }

  enum class Next { More, Closed, Fault };

  // After an element or member: a comma and more to come, or the container's end.
  Next after_item(char close) {
    skip_space();
    token_ = p_;
    if (p_ == end_) return Next::Fault;
    if (*p_ == close) {
      ++p_;
      return Next::Closed;
    }
    if (*p_ != ',') return Next::Fault;
    ++p_;
    skip_space();
    return Next::More;
  }

  bool array(Json& out, std::size_t depth) {
    if (!open(depth)) return false;
    const std::size_t first = items_.size();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      out = Json::array();
      return true;
    }
    for (;;) {
      // Parsed aside: a value inside it may move the stack.
      Json item;
      if (!value(item, depth) || !make_room(items_)) return false;
      items_.push_back(std::move(item));
      Next next = after_item(']');
      if (next == Next::Fault) return false;
      if (next == Next::Closed) break;
    }
    const std::size_t count = items_.size() - first;
    if (!charge(chunk(count * sizeof(Json)))) return false;
    out = Json::array();
    auto& made = out.get_ref<Json::array_t&>();
    made.reserve(count);
    for (std::size_t i = first; i < items_.size(); ++i) made.push_back(std::move(items_[i]));
    items_.resize(first);
    return true;
  }

  bool object(Json& out, std::size_t depth) {
    if (!open(depth)) return false;
    if (depth == 1) root_is_object_ = true;
    const std::size_t first = members_.size();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      out = Json::object();
      return true;
    }
    // Past kLinearKeys keys: key -> index among this object's members.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    for (;;) {
      token_ = p_;
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      token_ = p_;
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      if (depth == 1) top_key_ = key;
      std::optional<std::size_t> at;
      if (index) {
        if (auto it = index->find(key); it != index->end()) at = it->second;
      } else {
        for (std::size_t i = first; i < members_.size() && !at; ++i) {
          if (members_[i].key == key) at = i - first;
        }
      }
      if (at) {
        // The first place of a key, its last value. The caller is told once
        // per key: what it keeps of each stays within the bound.
        Member& earlier = members_[first + *at];
        if (on_duplicate_ && !earlier.told) {
          std::optional<std::string_view> top;
          if (depth > 1 && root_is_object_) top = top_key_;
          on_duplicate_(depth, top, key);
        }
        earlier.told = true;
        Json again;
        if (!value(again, depth)) return false;
        members_[first + *at].value = std::move(again);
      } else {
        if (!charge(sizeof(Members::value_type) + text_bytes(key.size())) || !make_room(members_)) return false;
        if (index) {
          if (!charge(kIndexEntry + text_bytes(key.size()))) return false;
          index->emplace(key, members_.size() - first);
        } else if (members_.size() - first == kLinearKeys) {
          index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
          for (std::size_t i = first; i < members_.size(); ++i) {
            if (!charge(kIndexEntry + text_bytes(members_[i].key.size()))) return false;
            index->emplace(members_[i].key, i - first);
          }
          if (!charge(kIndexEntry + text_bytes(key.size()))) return false;
          index->emplace(key, members_.size() - first);
        }
        Json item;
        if (!value(item, depth)) return false;
        members_.push_back({std::move(key), std::move(item), false});
      }
      Next next = after_item('}');
      if (next == Next::Fault) return false;
      if (next == Next::Closed) break;
    }
    const std::size_t count = members_.size() - first;
    // Members were charged one by one; the buffer's header and rounding here.
    if (!charge(chunk(count * sizeof(Members::value_type)) - count * sizeof(Members::value_type))) return false;
    out = Json::object();
    auto& made = static_cast<Members&>(out.get_ref<Json::object_t&>());
    made.reserve(count);
    for (std::size_t i = first; i < members_.size(); ++i) {
      made.emplace_back(std::move(members_[i].key), std::move(members_[i].value));
    }
    members_.resize(first);
    return true;
  }

  // A string token at p_ (on its opening quote) into `out`, UTF-8 checked.
  bool string(std::string& out) {
    ++p_;
    const char* run = p_;
    // Most strings have no escape: they are made once, straight from the text.
    bool escaped = false;
    for (;;) {
      while (p_ != end_ && kStringClass[static_cast<unsigned char>(*p_)] == 0) ++p_;
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        std::size_t length =
            utf8_length(reinterpret_cast<const unsigned char*>(p_), reinterpret_cast<const unsigned char*>(end_));
        if (length == 0) return false;
        p_ += length;
        continue;
      }
      // A backslash: from here the text is decoded into a buffer.
      if (!escaped) {
        buffer_.assign(run, p_);
        escaped = true;
      } else {
        buffer_.append(run, p_);
      }
      if (!escape(buffer_)) return false;
      run = p_;
    }
    if (escaped) {
      buffer_.append(run, p_);
      // The decoding buffer is held beside the value it makes.
      if (buffer_.capacity() > buffer_charged_) {
        if (!charge(buffer_.capacity() - buffer_charged_)) return false;
        buffer_charged_ = buffer_.capacity();
      }
      out.assign(buffer_.data(), buffer_.size());
    } else {
      out.assign(run, p_);
    }
    ++p_;
    return true;
  }

  // One escape at p_ (on its backslash), appended to `out`.
  bool escape(std::string& out) {
    ++p_;
    if (p_ == end_) return false;
    char c = *p_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    auto code = hex4();
    if (!code) return false;
    if (*code >= 0xDC00 && *code <= 0xDFFF) return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      // A high surrogate must be followed by a low one.
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      auto low = hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, *code);
    return true;
  }

  std::optional<std::uint32_t> hex4() {
    if (end_ - p_ < 4) return std::nullopt;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hex_digit(p_[i]);
      if (digit < 0) return std::nullopt;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    p_ += 4;
    return code;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  const char* digits(const char* at) const {
    while (at != end_ && is_digit(*at)) ++at;
    return at;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as the library stores it:
  // an integer in 64 bits as such (unsigned when not negative), anything
  // else as a double; a double too large is an error, one too small is 0.
  bool number(Json& out) {
    const char* start = p_;
    const char* at = p_;
    const bool negative = at != end_ && *at == '-';
    if (negative) ++at;
    if (at == end_ || !is_digit(*at)) return false;
    const char* int_begin = at;
    at = *at == '0' ? at + 1 : digits(at);
    const char* int_end = at;
    const char* frac_begin = at;
    const char* frac_end = at;
    bool integral = true;
    if (at != end_ && *at == '.') {
      frac_begin = at + 1;
      frac_end = digits(frac_begin);
      if (frac_end == frac_begin) return false;
      at = frac_end;
      integral = false;
    }
    std::int64_t exponent = 0;
    if (at != end_ && (*at == 'e' || *at == 'E')) {
      ++at;
      bool minus = false;
      if (at != end_ && (*at == '+' || *at == '-')) minus = *at++ == '-';
      const char* exp_end = digits(at);
      if (exp_end == at) return false;
      for (const char* d = at; d != exp_end; ++d) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (*d - '0');
      }
      if (minus) exponent = -exponent;
      at = exp_end;
      integral = false;
    }
    p_ = at;
    if (integral) {
      if (negative) {
        std::int64_t n = 0;
        if (std::from_chars(start, at, n).ec == std::errc()) {
          out = n;
          return true;
        }
      } else {
        std::uint64_t n = 0;
        if (std::from_chars(start, at, n).ec == std::errc()) {
          out = n;
          return true;
        }
      }
    }
    double d = 0;
    auto [end, error] = std::from_chars(start, at, d);
    if (error == std::errc::result_out_of_range) {
      // Where the first significant digit stands decides: far up, too
      // large; far down, too small.
      std::int64_t place = 0;
      const char* lead = int_begin;
      while (lead != int_end && *lead == '0') ++lead;
      if (lead != int_end) {
        place = int_end - lead;
      } else {
        lead = frac_begin;
        while (lead != frac_end && *lead == '0') ++lead;
        place = -(lead - frac_begin);
      }
      if (place + exponent > 0) return false;
      d = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != at) {
      return false;
    }
    out = d;
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const char* token_;  // where the token being read starts
  const DuplicateKeyHook& on_duplicate_;
  std::vector<Json> items_;
  std::vector<Member> members_;
  std::string buffer_;
  std::size_t buffer_charged_ = 0;
  std::string top_key_;
  bool root_is_object_ = false;
  std::size_t spent_ = 0;
  std::size_t bound_;
  std::optional<ParseFault> fault_;
};

}  // namespace

std::expected<Json, ParseFault> parse_bounded(std::string_view text, const DuplicateKeyHook& on_duplicate) {
  std::size_t offset = 0;
  std::size_t length = 0;
  {
    Reader reader(text, on_duplicate);
    auto value = reader.read_document();
    if (value) return std::move(*value);
    if (!reader.failed_on_syntax()) return std::unexpected(reader.take_fault());
    offset = reader.token_offset();
    length = reader.token_length();
  }
  if (length > kLongToken || text.size() > kLongText) {
    return std::unexpected(ParseFault{ParseFault::Kind::Syntax,
                                      "parse error at byte " + std::to_string(offset + 1) + ": not JSON from there"});
  }
  // The reader and what it built so far are gone before the text is read again.
  return std::unexpected(ParseFault{ParseFault::Kind::Syntax, describe_syntax_fault(text)});
}

}  // namespace tidelark::json
