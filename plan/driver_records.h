// The driver store's records, as the planner keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "sys/codepage.h"
#include "sys/strings.h"

// One record per block of the enumeration, as SplitString cuts it, in the
// order of the output; read as a list of wide strings.
//
// Inside, a listing of many thousand packages is not turned into as many
// wide strings: the captured text is cut in place, and a record made only of
// ASCII bytes stays those bytes, which are its wide text's code units one by
// one (every code page maps ASCII to itself). Any other record is kept as
// the wide text that the code page gives it.
class DriverRecordList {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Record `index` as wide text.
  WString operator[](size_t index) const;
  // Whether record `index` contains the finder's text: the same answer as
  // finder.In((*this)[index]).
  bool Contains(size_t index, const TextFinder& finder) const;

  // Cuts `text` at `delimiter` by SplitString's rule, converting with
  // `codePage`, and appends the records after those already held.
  void AppendSplit(AString text, std::string_view delimiter, const CodePage& codePage);
  void clear();

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = WString;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = WString;
    const_iterator(const DriverRecordList& list, size_t index) : list_(&list), index_(index) {}
    WString operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const DriverRecordList* list_;
    size_t index_;
  };
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, entries_.size()); }

 private:
  static constexpr uint32_t kWide = UINT32_MAX;
  struct Entry {
    size_t at;        // offset into texts_[text], or index into wide_
    size_t length;    // bytes, for an ASCII record
    uint32_t text;    // which of texts_, or kWide
  };
  std::vector<AString> texts_;  // captured texts, cut in place
  std::vector<WString> wide_;   // records with bytes beyond ASCII
  std::vector<Entry> entries_;
};
