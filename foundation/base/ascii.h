#pragma once
// ASCII-only case folding. Names in manifests, INI files and macros compare
// with A-Z equal to a-z and every other code unit by its value, whatever the
// user's locale: the locale-aware functions would fold more than that.

#include <cstddef>
#include <string>
#include <string_view>

namespace ascii {

template <typename Char>
constexpr Char ToLower(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
}

template <typename Char>
std::basic_string<Char> ToLower(std::basic_string<Char> text) {
  for (auto& c : text) c = ToLower(c);
  return text;
}

// Three-way comparison of two texts with ASCII letters folded.
template <typename Char>
int CompareNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned long>(ToLower(a[i]));
    const auto cb = static_cast<unsigned long>(ToLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <typename Char>
int CompareNoCase(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
  return CompareNoCase(std::basic_string_view<Char>(a), std::basic_string_view<Char>(b));
}

template <typename Char>
bool EqualsNoCase(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Strict weak ordering for std::map keys compared without ASCII case. It
// also compares keys with views, so a lookup by a view allocates nothing.
struct LessNoCase {
  using is_transparent = void;

  // Keys, and texts looked up without a copy: strings, views, literals.
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return CompareNoCase(View(a), View(b)) < 0;
  }

 private:
  template <typename Char>
  static std::basic_string_view<Char> View(const std::basic_string<Char>& text) { return text; }
  template <typename Char>
  static std::basic_string_view<Char> View(std::basic_string_view<Char> text) { return text; }
  template <typename Char>
  static std::basic_string_view<Char> View(const Char* text) { return text; }
};

}  // namespace ascii
