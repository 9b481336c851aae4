#include <vqtcli/string_splitter.h>

#include <sstream>
#include <utility>

std::vector<std::string> StringSplitter::splitString(std::string text, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(std::move(text));
  std::string field;
  // getline fails only when it takes no character at all, so a separator at the very end adds
  // no empty field while one in the middle does.
  while (std::getline(stream, field, separator)) {
    fields.push_back(field);
  }
  return fields;
}
