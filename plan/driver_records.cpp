/*
 * Keeps the pnputil enumeration as records without widening every one of them. AppendSplit stores
 * the captured text, and SplitTokensInPlace reports each token to a Keeper. The Keeper records an
 * ASCII token as an offset and length into that stored text, and any other token as wide text
 * converted by the code page. operator[] and Contains choose their path from Entry::text: kWide
 * reads wide_, anything else reads the stored bytes.
 */
#include "plan/driver_records.h"

#include <cstring>
#include <utility>

#include "sys/text.h"

namespace {

// Whether every byte of `bytes` is below 0x80; eight at a time.
bool IsAscii(std::string_view bytes) {
  // ORing whole words leaves bit 7 set in some byte lane if any byte is 0x80 or above; for
  // example, "ab\xC3" keeps 0x80 in the lane of its third byte.
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    any |= word;
  }
  // Handles the last fewer-than-eight bytes one at a time.
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & UINT64_C(0x8080808080808080)) == 0;
}

}  // namespace

WString DriverRecordList::operator[](size_t index) const {
  const Entry& entry = entries_[index];
  if (entry.text == kWide) return wide_[entry.at];
  const std::string_view bytes = std::string_view(texts_[entry.text]).substr(entry.at, entry.length);
  WString record(bytes.size(), u'\0');
  // Each ASCII byte is its own UTF-16 code unit, so 0x41 becomes u'A'.
  for (size_t i = 0; i < bytes.size(); ++i) record[i] = static_cast<unsigned char>(bytes[i]);
  return record;
}

bool DriverRecordList::Contains(size_t index, const TextFinder& finder) const {
  const Entry& entry = entries_[index];
  if (entry.text == kWide) return finder.In(wide_[entry.at]);
  return finder.InAscii(std::string_view(texts_[entry.text]).substr(entry.at, entry.length));
}

void DriverRecordList::AppendSplit(AString text, std::string_view delimiter,
                                   const CodePage& codePage) {
  class Keeper final : public TokenSink {
   public:
    Keeper(DriverRecordList& list, uint32_t text, const CodePage& codePage)
        : list_(list), text_(text), codePage_(codePage) {}
    void Token(size_t offset, size_t length) override {
      const std::string_view bytes =
          std::string_view(list_.texts_[text_]).substr(offset, length);
      if (IsAscii(bytes)) {
        list_.entries_.push_back(Entry{offset, length, text_});
        ascii_ = true;
      } else {
        // For a wide record, `at` indexes wide_ and the length is unused.
        list_.entries_.push_back(Entry{list_.wide_.size(), 0, kWide});
        list_.wide_.push_back(codePage_.AnsiToWide(bytes));
      }
    }
    bool anyAscii() const { return ascii_; }

   private:
    DriverRecordList& list_;
    const uint32_t text_;
    const CodePage& codePage_;
    bool ascii_ = false;
  };
  // The index is taken before the push, so it names the new text in texts_.
  const uint32_t index = static_cast<uint32_t>(texts_.size());
  texts_.push_back(std::move(text));
  Keeper keeper(*this, index, codePage);
  SplitTokensInPlace(texts_.back(), delimiter, keeper, codePage);
  // A text of which no record kept its bytes is not needed any more.
  if (!keeper.anyAscii()) AString().swap(texts_.back());
}

void DriverRecordList::clear() {
  texts_.clear();
  wide_.clear();
  entries_.clear();
}
