#include "plan/ini_index.h"

#include "sys/utf8.h"

namespace {

using View = std::u16string_view;

// Blanks trimmed from lines, names and values (CR and LF end lines before).
bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

View Trim(View text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One pair of the same quote around a value of two or more characters goes;
// nothing inside is treated as an escape.
View Unquote(View value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Calls `visit(line, endOfLine)` for each line of text[from, to), trimmed;
// every CR and every LF ends a line.
template <typename Visit>
void ForEachLine(View text, size_t from, size_t to, Visit visit) {
  size_t begin = from;
  while (begin < to) {
    size_t end = begin;
    while (end < to && text[end] != u'\r' && text[end] != u'\n') ++end;
    visit(Trim(text.substr(begin, end - begin)), end);
    begin = end + 1;
  }
}

bool IsComment(View line) { return !line.empty() && line.front() == u';'; }
bool IsHeader(View line) { return !line.empty() && line.front() == u'['; }

// The name runs to the first ']', or to the end of a line that has none.
WString FoldedSectionName(View header) {
  View name = header.substr(1);
  name = name.substr(0, name.find(u']'));
  return LowerAscii(WString(Trim(name)));
}

// The names a caller passes in lose surrounding spaces, as the Windows
// reader's do; a tab there is part of the name.
View TrimSpaces(View name) {
  while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  return name;
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

constexpr char16_t kReplacement = 0xFFFD;
// Stands for bytes that are no UTF-8: a low surrogate, which DecodeUtf8 never
// gives alone.
constexpr char16_t kMalformed = 0xDFFF;

const std::string_view kUtf16LeMark("\xFF\xFE", 2);
const std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);

WString FromUtf16Le(std::string_view bytes) {
  WString text(bytes.size() / 2, u'\0');  // an odd last byte is dropped
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return text;
}

}  // namespace

WString DecodeIniBytes(std::string_view bytes, const CodePage& codePage) {
  if (StartsWith(bytes, kUtf16LeMark)) return FromUtf16Le(bytes.substr(kUtf16LeMark.size()));
  if (StartsWith(bytes, kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  return codePage.AnsiToWide(bytes);
}

WString DecodeIniBytesAsUnicode(std::string_view bytes) {
  if (StartsWith(bytes, kUtf16LeMark)) return FromUtf16Le(bytes.substr(kUtf16LeMark.size()));
  if (StartsWith(bytes, kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  WString text = DecodeUtf8(bytes);
  // Nearly every file is well-formed; U+FFFD then stands only where the file
  // holds it.
  if (text.find(kReplacement) == WString::npos) return text;

  // Decoded again run by run: the well-formed runs as text, and the bytes
  // between them as one mark for each U+FFFD that DecodeUtf8 makes of them.
  text.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    size_t good = i;
    for (size_t length; good < bytes.size() && (length = Utf8SequenceLength(bytes, good)) != 0;) {
      good += length;
    }
    text += DecodeUtf8(bytes.substr(i, good - i));
    size_t bad = good;
    while (bad < bytes.size() && Utf8SequenceLength(bytes, bad) == 0) ++bad;
    text.append(DecodeUtf8(bytes.substr(good, bad - good)).size(), kMalformed);
    i = bad;
  }
  return text;
}

bool IsUnpairedSurrogate(std::u16string_view text, size_t i) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF) {
    return i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
  return false;
}

IniIndex::IniIndex(WString text) : text_(std::move(text)) {
  // Lines before the first header, and the body of a section whose name came
  // before, belong to no section that can be read.
  Section* open = nullptr;
  ForEachLine(text_, 0, text_.size(), [&](View line, size_t lineEnd) {
    if (!IsHeader(line)) return;
    const size_t headerBegin = static_cast<size_t>(line.data() - text_.data());
    if (open != nullptr) open->bodyEnd = headerBegin;
    auto [it, inserted] = sections_.try_emplace(FoldedSectionName(line));
    open = inserted ? &it->second : nullptr;
    if (open != nullptr) open->bodyBegin = lineEnd;
  });
  if (open != nullptr) open->bodyEnd = text_.size();
}

void IniIndex::IndexKeys(Section& section) const {
  ForEachLine(text_, section.bodyBegin, section.bodyEnd, [&](View line, size_t) {
    if (line.empty() || IsComment(line)) return;
    const size_t equals = line.find(u'=');
    // A line without '=' holds no value and hides no later key of its name.
    if (equals == View::npos) return;
    const WString name = LowerAscii(WString(Trim(line.substr(0, equals))));
    section.keys.try_emplace(name, Unquote(Trim(line.substr(equals + 1))));  // first wins
  });
  section.keysIndexed = true;
}

std::optional<std::u16string_view> IniIndex::Find(const WString& section, const WString& key) {
  const auto s = sections_.find(LowerAscii(WString(TrimSpaces(section))));
  if (s == sections_.end()) return std::nullopt;
  if (!s->second.keysIndexed) IndexKeys(s->second);
  const auto k = s->second.keys.find(LowerAscii(WString(TrimSpaces(key))));
  if (k == s->second.keys.end()) return std::nullopt;
  return k->second;
}
