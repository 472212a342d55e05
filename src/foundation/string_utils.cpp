/*
 * Text helpers shared by the program: number, size, duration and clock-time texts; forgiving
 * parsers that read a leading number or colon-separated time; 1-based tokenising and
 * case-insensitive searching; and a small printf-like formatter over kest_value arguments. The
 * formatter walks the format once, splitting each field into a format_spec, and FormatOne turns
 * each field into text. Any failure there is thrown and caught only in Str_FormatSafe. Helpers
 * here only read their inputs and return new text, except the out-parameters and the `position`
 * arguments, which move forward so that repeated calls walk a text.
 */
#include "foundation/string_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "foundation/kest_errors.h"

namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Seconds brought into a range where whole seconds fit an integer; NaN counts as 0.
double SaneSeconds(double seconds) {
  // NaN is the only value unequal to itself. The clamp then keeps every value, infinities
  // included, within ±1e15, so later casts of whole seconds to int64 stay in range.
  if (!(seconds == seconds)) return 0;
  return std::clamp(seconds, -1e15, 1e15);
}

std::string TwoDigits(std::int64_t v) {
  return Int_Format(v, 202);
}

// A plain run of digits (no sign, no spaces) as an integer; false when it does not read.
bool ReadUnsigned(std::string_view s, std::int64_t& out) {
  // The digit check rejects a sign before from_chars sees it, since from_chars reads "-" for a
  // signed type. An overlong run such as "99999999999999999999" reads out of range and returns
  // false.
  if (s.empty() || !std::all_of(s.begin(), s.end(), IsDigit)) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool IsDelimiter(unsigned char c) {
  // Codes 0-32 cover space and control bytes. '-', '_', '#', '`', letters, digits and bytes of 128
  // and up are token characters, so "-5" stays one token and UTF-8 text is never split.
  if (c <= 32) return true;
  switch (c) {
    case '!':
    case '"':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Float_ToStr(double value, int decimals, bool trim) {
  std::string text = Float_Format(value, decimals);
  return trim ? Float_TrimZeros(text) : text;
}

std::string Float_TrimZeros(std::string_view text) {
  // Without a "." the zeros are significant, so "100" must stay "100" and not become "1". With
  // one, "12.500" gives "12.5" and "3.000" gives "3".
  if (text.find('.') == std::string_view::npos) return std::string(text);
  std::size_t n = text.size();
  while (n > 1 && text[n - 1] == ' ') --n;
  while (n > 1 && text[n - 1] == '0') --n;
  // The n > 1 tests keep the first character, so "0.000" ends as "0" and not as empty.
  if (n > 1 && text[n - 1] == '.') --n;
  return std::string(text.substr(0, n));
}

void Size_Split(std::int64_t bytes, std::string& number, std::string& unit) {
  struct step {
    std::int64_t divisor;
    const char* unit;
  };
  // The steps run largest first and the loop stops at the first divisor the size reaches. No step
  // matches below 1,000, nor for a negative size, so the unit stays "bytes" and the number is
  // unscaled.
  static constexpr step kSteps[] = {
      {1'000'000'000'000, "TB"}, {1'000'000'000, "GB"}, {1'000'000, "MB"}, {1'000, "KB"}};
  double quotient = static_cast<double>(bytes);
  unit = "bytes";
  for (const step& s : kSteps) {
    if (bytes >= s.divisor) {
      quotient = static_cast<double>(bytes) / static_cast<double>(s.divisor);
      unit = s.unit;
      break;
    }
  }
  // One decimal only for a scaled value under 10: 1,500 gives 1.5 "KB", while 15,000 gives "15"
  // "KB" and 999 gives "999" "bytes".
  const int decimals = (bytes >= 1000 && quotient < 10) ? 1 : 0;
  number = Float_TrimZeros(Float_Format(quotient, decimals));
}

std::string Size_ToText(std::int64_t bytes) {
  std::string number, unit;
  Size_Split(bytes, number, unit);
  return number + " " + unit;
}

std::string Duration_ToText(double seconds, bool with_ms) {
  seconds = std::max(SaneSeconds(seconds), 0.0);
  const double whole_seconds = std::trunc(seconds);
  auto rest = static_cast<std::int64_t>(whole_seconds);
  // For example, 3725.25 seconds gives 0 days, 1 hour, 2 minutes and 5 seconds, with 0.25 left for
  // the milliseconds.
  const std::int64_t days = rest / 86400;
  rest %= 86400;
  const std::int64_t hours = rest / 3600;
  rest %= 3600;
  const std::int64_t minutes = rest / 60;
  const std::int64_t secs = rest % 60;

  std::string text;
  bool shown = false;
  const auto part = [&](std::int64_t v, const char* unit) {
    if (shown) text += ", ";
    // Only the first shown part goes through plain Int_Format; the parts after it go through
    // TwoDigits. Once one part is shown, every smaller part follows even when zero: 3600 seconds
    // shows hours, minutes and seconds.
    text += shown ? TwoDigits(v) : Int_Format(v);
    text += unit;
    shown = true;
  };
  if (days > 0) part(days, " d");
  if (shown || hours > 0) part(hours, " h");
  if (shown || minutes > 0) part(minutes, " min");
  part(secs, " sec");
  if (with_ms) {
    const auto ms = static_cast<std::int64_t>(std::trunc((seconds - whole_seconds) * 1000));
    // The clamp keeps the milliseconds within 0..999 even if the fraction times 1000 comes out at
    // 1000 in floating point.
    text += ", " + Int_Format(std::clamp<std::int64_t>(ms, 0, 999), 203) + " msec";
  }
  return text;
}

std::string Time_ToText(double seconds, int format) {
  seconds = SaneSeconds(seconds);
  const auto clock = [](std::int64_t whole, bool with_seconds) {
    // Hours are not wrapped at 24, so 90,000 seconds shows 25 hours.
    std::string text = TwoDigits(whole / 3600) + ":" + TwoDigits(whole / 60 % 60);
    if (with_seconds) text += ":" + TwoDigits(whole % 60);
    return text;
  };
  switch (format) {
    case 0:
    case 1:
      // nearbyint rounds in the current rounding mode before the split. Format 0 then drops the
      // seconds without rounding the minutes: 119 seconds shows one minute.
      return clock(static_cast<std::int64_t>(std::nearbyint(std::max(seconds, 0.0))), format == 1);
    case 2: {
      // The offset is added before the split, so a carry reaches the whole seconds. 1.9996 becomes
      // 2.0000999 and shows "00:00:02.000". 1.2345 becomes 1.2349999 and shows 234 milliseconds.
      const double x = std::max(seconds, 0.0) + 0.0004999;
      const double whole = std::trunc(x);
      const auto ms = static_cast<std::int64_t>(std::trunc((x - whole) * 1000));
      return clock(static_cast<std::int64_t>(whole), true) + "." +
             Int_Format(std::clamp<std::int64_t>(ms, 0, 999), 203);
    }
    case 3:
      // These formats are not clamped at 0, so negative values keep their sign. Format 3 truncates
      // toward zero: -1.7 gives "-1".
      return Int_Format(static_cast<std::int64_t>(std::trunc(seconds)));
    case 4:
      return Float_ToStr(seconds + 0.04999, 1, true);
    case 5:
      return Float_ToStr(seconds + 0.0004999, 3, true);
    case 6:
      return Float_ToStr(seconds + 0.0000004999, 6, true);
    default:
      return {};
  }
}

double Time_FromText(std::string_view text, double def) {
  const std::string trimmed = Str_Trim(text);
  std::string_view rest = trimmed;
  if (rest.empty()) return def;

  std::string_view fraction;
  const std::size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    fraction = rest.substr(dot + 1);
    rest = rest.substr(0, dot);
  }
  std::string_view parts[3];
  int count = 0;
  while (true) {
    const std::size_t colon = rest.find(':');
    // The test runs before the next part is taken, so a fourth colon-separated part, as in
    // "1:2:3:4", returns `def`.
    if (count == 3) return def;
    if (colon == std::string_view::npos) {
      parts[count++] = rest;
      break;
    }
    parts[count++] = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
  }
  double result = 0;
  for (int i = 0; i < count; ++i) {
    std::int64_t v = 0;
    if (!ReadUnsigned(parts[i], v)) return def;
    // Parts are read base 60 from the left: "1:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723. An empty
    // part, as in "1::3" or ".5", fails ReadUnsigned and returns `def`.
    result = result * 60 + static_cast<double>(v);
  }
  // A fraction holding anything but digits is ignored, not rejected: "5.x" gives 5. "2:30.5" gives
  // 150.5.
  if (!fraction.empty() && std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    const std::string f = "0." + std::string(fraction);
    double value = 0;
    if (std::from_chars(f.data(), f.data() + f.size(), value).ec == std::errc()) result += value;
  }
  return result;
}

std::string Str_NumberPrefix(std::string_view text) {
  std::string out;
  bool dot = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      out += c;
    } else if ((c == '-' || c == '+') && i == 0) {
      out += c;
    } else if (c == '.') {
      if (!dot) out += c;
      dot = true;
    } else {
      break;
    }
  }
  return out;
}

std::string Str_DigitsPrefix(std::string_view text) {
  // A lone sign comes back as it is ("-" gives "-"). Text with no leading sign or digit gives "".
  std::size_t n = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  return std::string(text.substr(0, n));
}

bool Str_ToFloat(std::string_view text, double& value) {
  const std::string prefix = Str_NumberPrefix(text);
  std::string_view s = prefix;
  // from_chars takes "-" but not "+".
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  // The fixed format reads no exponent. A prefix of only "-" or "." does not read, so the value is
  // 0 and the result false.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    value = 0;
    return false;
  }
  value = v;
  return true;
}

double Str_ToFloatDef(std::string_view text, double def) {
  double v = 0;
  return Str_ToFloat(text, v) ? v : def;
}

bool Str_NextToken(std::string_view text, std::string& token, std::size_t& position) {
  token.clear();
  // Positions are 1-based; position 0 is taken as 1.
  if (position == 0) position = 1;
  if (position > text.size()) return false;
  std::size_t i = position - 1;
  while (i < text.size() && IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
  const std::size_t start = i;
  while (i < text.size() && !IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
  token.assign(text.substr(start, i - start));
  // Position ends up one past the token, on the delimiter after it. For "ab, cd" from 1: the token
  // is "ab" and position becomes 3. The next call gives "cd" and 7. A third call fails because 7
  // is past the length. Trailing delimiters alone leave position at length + 1 and return false.
  position = i + 1;
  return !token.empty();
}

std::int64_t Str_NextInt(std::string_view text, std::size_t& position, std::int64_t def) {
  std::string token;
  if (!Str_NextToken(text, token, position)) return def;
  std::int64_t v = 0;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
  // Since '+' is a delimiter, "+5" reads as 5, while "-5" stays one token and reads as -5. A token
  // such as "12a" or "3-4" is not read to its end and gives `def`.
  return (r.ec == std::errc() && r.ptr == token.data() + token.size()) ? v : def;
}

std::size_t Str_PosText(std::string_view pattern, std::string_view text, std::size_t start,
                        std::size_t last_start) {
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  start = std::max<std::size_t>(start, 1);
  // The limit is the last 1-based start where the pattern still fits: a 3-character pattern in a
  // 10-character text can start no later than 8.
  last_start = std::min(last_start, text.size() - pattern.size() + 1);
  for (std::size_t p = start; p <= last_start; ++p) {
    bool match = true;
    for (std::size_t k = 0; k < pattern.size() && match; ++k)
      match = AsciiLower(text[p - 1 + k]) == AsciiLower(pattern[k]);
    if (match) return p;
  }
  return 0;
}

bool Str_NextPart(std::string_view text, std::string_view separator, std::string& part,
                  std::size_t& position) {
  const std::size_t old = position;
  const std::size_t from = std::max<std::size_t>(position, 1);
  const std::size_t found = Str_PosText(separator, text, from);
  if (found != 0) {
    // For "a;;b" with separator ";" from 1, the calls give "a" (position 3), "" (4) and then "b"
    // (5). A fourth call leaves position at 5 and returns false. An empty separator never matches,
    // so the whole rest is taken.
    part.assign(text.substr(from - 1, found - from));
    position = found + separator.size();
  } else {
    part.assign(from <= text.size() ? text.substr(from - 1) : std::string_view());
    position = text.size() + 1;
  }
  return position > old;
}

std::string_view Utf8_Prefix(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte but a continuation byte (10xxxxxx) starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The cut falls at the lead byte of character max_chars + 1, so the continuation bytes of the
    // last kept character stay. "héllo" with 2 gives "hé". Continuation bytes before any lead byte
    // are kept without being counted.
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string Str_Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

namespace {

// -1 in width or precision means the field did not give it; type is stored lower-cased.
struct format_spec {
  bool left = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

[[noreturn]] void FormatFail(const char* why) {
  throw std::invalid_argument(why);
}

int ReadFormatNumber(std::string_view f, std::size_t& i) {
  int v = 0;
  bool any = false;
  while (i < f.size() && IsDigit(f[i])) {
    v = v * 10 + (f[i] - '0');
    // The cap stops the integer from overflowing and bounds the padding any field can ask for;
    // 1000 itself is still taken.
    if (v > 1000) FormatFail("Format width too large");
    ++i;
    any = true;
  }
  // -1 tells the caller that no digits were there, as 0 is a valid width or index.
  return any ? v : -1;
}

std::int64_t IntArg(const kest_value& v) {
  // Only an int64 argument is taken; a double passed to d, u or x fails.
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  FormatFail("Format argument is not an integer");
}

double NumberArg(const kest_value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  FormatFail("Format argument is not a number");
}

std::string FormatOne(const format_spec& s, const kest_value& arg) {
  char buf[400];
  std::to_chars_result r{};
  switch (s.type) {
    case 'd':
    case 'u':
    case 'x': {
      const std::int64_t v = IntArg(arg);
      // to_chars writes the '-' first, and it is skipped so that precision zero-pads the digits
      // alone: -5 with "%.3d" gives "-005".
      const bool negative = s.type == 'd' && v < 0;
      std::string digits;
      if (s.type == 'd') {
        r = std::to_chars(buf, buf + sizeof buf, v);
      } else {
        // u and x read the bits as unsigned, so -1 with "%x" gives "FFFFFFFFFFFFFFFF".
        r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v),
                          s.type == 'x' ? 16 : 10);
      }
      digits.assign(buf + (negative ? 1 : 0), r.ptr);
      if (s.type == 'x')
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return (c >= 'a' && c <= 'f') ? c - 'a' + 'A' : c; });
      if (s.precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
      return negative ? "-" + digits : digits;
    }
    case 'f':
      return Float_Format(NumberArg(arg), s.precision < 0 ? 2 : s.precision);
    case 'e':
      r = std::to_chars(buf, buf + sizeof buf, NumberArg(arg), std::chars_format::scientific,
                        std::clamp(s.precision < 0 ? 14 : s.precision - 1, 0, 50));
      return std::string(buf, r.ptr);
    case 'g':
      r = std::to_chars(buf, buf + sizeof buf, NumberArg(arg), std::chars_format::general,
                        std::clamp(s.precision < 0 ? 15 : s.precision, 1, 50));
      return std::string(buf, r.ptr);
    case 's': {
      const auto* str = std::get_if<std::string>(&arg);
      if (!str) FormatFail("Format argument is not a string");
      if (s.precision >= 0 && static_cast<std::size_t>(s.precision) < str->size())
        return str->substr(0, static_cast<std::size_t>(s.precision));
      return *str;
    }
    default:
      FormatFail("Unknown format type");
  }
}

std::string FormatText(std::string_view f, const std::vector<kest_value>& args) {
  std::string out;
  std::size_t next_arg = 0;
  for (std::size_t i = 0; i < f.size();) {
    const std::size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, pct - i));
    i = pct + 1;
    if (i < f.size() && f[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    format_spec s;
    std::size_t mark = i;
    // Digits followed by ':' pick the argument. Otherwise the scan is rewound so the same digits
    // read again as the width.
    const int index = ReadFormatNumber(f, i);
    if (index >= 0 && i < f.size() && f[i] == ':') {
      // The index moves the running argument counter itself, so "%1:s %s" uses argument 1 and then
      // argument 2.
      next_arg = static_cast<std::size_t>(index);
      ++i;
    } else {
      i = mark;
    }
    if (i < f.size() && f[i] == '-') {
      s.left = true;
      ++i;
    }
    s.width = ReadFormatNumber(f, i);
    if (i < f.size() && f[i] == '.') {
      ++i;
      s.precision = ReadFormatNumber(f, i);
      if (s.precision < 0) FormatFail("Format precision missing");
    }
    if (i >= f.size()) FormatFail("Format ends inside a field");
    // The type is lower-cased, so "%D" acts as "%d". Unknown letters fail in FormatOne.
    s.type = AsciiLower(f[i++]);
    if (next_arg >= args.size()) FormatFail("Format argument missing");
    std::string field = FormatOne(s, args[next_arg++]);
    // Width pads with spaces after the field is built, and a longer field is never cut.
    if (s.width > static_cast<int>(field.size())) {
      const std::string pad(static_cast<std::size_t>(s.width) - field.size(), ' ');
      field = s.left ? field + pad : pad + field;
    }
    out += field;
  }
  return out;
}

}  // namespace

std::string Str_FormatSafe(std::string_view format, const std::vector<kest_value>& args) {
  try {
    // Every FormatFail throw, and any other exception, lands here; the caller then receives
    // "(error)" in place of any partial output.
    return FormatText(format, args);
  } catch (...) {
    std::string message;
    ReportError(false, "Str_FormatSafe", "string_utils.cpp", message, "");
    return "(error)";
  }
}

std::string Str_EnsureTrailing(std::string_view text, char c) {
  std::string out(text);
  if (!out.empty() && out.back() != c) out += c;
  return out;
}

void Str_AppendSep(std::string& text, std::string_view separator, std::string_view item) {
  if (!text.empty()) text.append(separator);
  text.append(item);
}

std::string Str_Quote(std::string_view text) {
  if (text.empty() || text[0] == '"') return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out.append(1, '"').append(text).append(1, '"');
  return out;
}

std::string Bin_ToHex(const void* bytes, std::ptrdiff_t count) {
  if (!bytes || count <= 0) return {};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::string out(static_cast<std::size_t>(count) * 2, '0');
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    // High nibble first: the bytes 0x1F, 0xA0 give "1FA0".
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 0x0F];
  }
  return out;
}

bool Hex_ToBin(std::string_view text, std::uint8_t* dest, std::size_t maximum) {
  try {
    // An odd last character is ignored, so "ABC" decodes one byte, 0xAB. The throw for a missing
    // destination happens only when there is a pair to write, and the catch below turns it into
    // false.
    const std::size_t pairs = std::min(text.size() / 2, maximum);
    if (pairs > 0 && !dest) throw std::invalid_argument("No destination for the bytes");
    for (std::size_t i = 0; i < pairs; ++i) {
      const int hi = Char_HexValue(text[2 * i]), lo = Char_HexValue(text[2 * i + 1]);
      // The byte is written before the check, a bad digit counting 0: "1G" stores 0x10 and returns
      // false.
      dest[i] = static_cast<std::uint8_t>((std::max(hi, 0) << 4) | std::max(lo, 0));
      if (hi < 0 || lo < 0) return false;
    }
    return true;
  } catch (...) {
    std::string message;
    ReportError(false, "Hex_ToBin", "string_utils.cpp", message, "");
    return false;
  }
}

int Char_HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char Char_LowerAscii(char c) {
  return AsciiLower(c);
}

std::string Str_LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool Str_SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string IntText(long long value) {
  // For a 64-bit long long the longest text, with its sign, is 20 characters, so 24 bytes hold it.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}
