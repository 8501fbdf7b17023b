/*
 * Cuts the list's text into entries and puts it together again without some of them. Split notes
 * the half-open range of each entry, and Without copies what lies outside the dropped ranges, so
 * it must get the same text that Split read.
 */
#include "engine/restart_list_text.h"

namespace engine {
namespace restart_list {
namespace {

// The position just past the zero that ends the string starting at begin;
// npos when the value ends before one.
std::size_t EndOfString(const std::u16string& units, std::size_t begin) {
  const std::size_t zero = units.find(u'\0', begin);
  return zero == std::u16string::npos ? std::u16string::npos : zero + 1;
}

}  // namespace

std::vector<Entry> Split(const std::u16string& units, std::size_t* rest) {
  std::vector<Entry> entries;
  std::size_t at = 0;
  while (at < units.size() && units[at] != u'\0') {
    const std::size_t sourceEnd = EndOfString(units, at);
    // An unfinished pair is not taken: at still points to its source, so *rest leaves it whole.
    if (sourceEnd == std::u16string::npos) break;
    const std::size_t targetEnd = EndOfString(units, sourceEnd);
    if (targetEnd == std::u16string::npos) break;
    Entry entry;
    entry.begin = at;
    entry.end = targetEnd;
    entry.source = units.substr(at, sourceEnd - 1 - at);
    entry.target = units.substr(sourceEnd, targetEnd - 1 - sourceEnd);
    entries.push_back(std::move(entry));
    at = targetEnd;
  }
  *rest = at;
  return entries;
}

std::u16string PathOf(const std::u16string& written) {
  static const std::u16string kPrefix = u"\\??\\";
  std::size_t at = !written.empty() && written[0] == u'!' ? 1 : 0;
  if (written.compare(at, kPrefix.size(), kPrefix) != 0) return written;
  return written.substr(at + kPrefix.size());
}

std::u16string Without(const std::u16string& units, const std::vector<Entry>& entries,
                       const std::vector<bool>& drop) {
  std::u16string kept;
  kept.reserve(units.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries beyond the end of drop are kept.
    if (i >= drop.size() || !drop[i]) continue;
    kept.append(units, at, entries[i].begin - at);
    at = entries[i].end;
  }
  kept.append(units, at, std::u16string::npos);
  return kept;
}

}  // namespace restart_list
}  // namespace engine
