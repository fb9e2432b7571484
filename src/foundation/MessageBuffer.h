#pragma once

#include <cstddef>
#include <string_view>

namespace panomix {

// The text buffer into which every progress and error line is formatted, and which the
// builders receive for their one-line failure reasons. It holds 255 characters and a
// terminator; longer texts are cut to fit.
class MessageBuffer {
 public:
  static constexpr std::size_t kCapacity = 256;

  // printf-style formatting into the buffer, cut to 255 characters.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Set(std::string_view text);
  void Clear() { text_[0] = '\0'; }

  const char* c_str() const { return text_; }
  std::string_view View() const { return text_; }

 private:
  char text_[kCapacity] = {};
};

}  // namespace panomix
