/// @file
/// Cutting a text into fields at a one-byte separator.
#ifndef VQTCLI_STRING_SPLITTER_H
#define VQTCLI_STRING_SPLITTER_H

#include <string>
#include <vector>

#include <vqtcli/export.h>

/// Stateless: make a local one for each split.
class VQTCLI_EXPORT StringSplitter {
 public:
  /// Returns the fields of `text` in order, owned by the caller. Each separator ends the field
  /// before it; a separator at the very end adds no empty field; the empty text gives no field.
  /// Nothing is trimmed. Throws only std::bad_alloc.
  std::vector<std::string> splitString(std::string text, char separator);
};

#endif  // VQTCLI_STRING_SPLITTER_H
