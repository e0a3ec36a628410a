// The long-name to 8.3 mapping of one host folder. A host name that is a
// valid DOS name once upper-cased is seen as that name; any other (long,
// several dots, blanks, characters DOS forbids, non-ASCII, or a second name
// that differs from another only in case) gets an alias NAME~N.EXT. A name
// keeps its short name for as long as the table lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace machine {

// True for a character DOS allows in a file name (after upper-casing).
bool IsDosNameChar(unsigned char c);
// True when the text is a valid 8.3 name as it stands (capitals only).
bool IsValidShortName(std::string_view name);
// ASCII upper-casing; other bytes stay.
std::string UpperAscii(std::string_view text);

class ShortNames {
 public:
  // Assigns short names to host names not seen before. Names that are valid
  // once upper-cased are taken first (of case twins the byte-smallest keeps
  // the name), then the others get aliases in byte order, so one folder
  // gives the same short names whatever order the host lists it in.
  void Add(const std::vector<std::string_view>& hostNames);
  // The short name of a host name added before, or nullptr.
  const std::string* ShortOf(std::string_view hostName) const;
  // The host name behind a short name (capitals), or nullptr.
  const std::string* HostOf(std::string_view shortName) const;
  size_t size() const { return shortOf_.size(); }

 private:
  void Assign(std::string_view hostName, std::string shortName);
  std::string MakeAlias(std::string_view hostName);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> shortOf_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> hostOf_;
  // The next alias number to try for a basis (name part + extension).
  std::unordered_map<std::string, uint32_t> nextNumber_;
};

}  // namespace machine
