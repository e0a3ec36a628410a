#include "machine/short_names.h"

#include <algorithm>
#include <cstring>

namespace machine {
namespace {

// The characters of an alias basis: capitals, DOS characters only; a
// character DOS forbids becomes '_', blanks and dots are dropped, and one
// non-ASCII character (a UTF-8 sequence) becomes one '_'.
std::string BasisChars(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80 && c < 0xC0) continue;  // UTF-8 continuation byte
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    if (c == ' ' || c == '.') continue;
    out.push_back(IsDosNameChar(c) ? char(c) : '_');
  }
  return out;
}

}  // namespace

bool IsDosNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool IsValidShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  auto valid = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return IsDosNameChar(uint8_t(c)); });
  };
  return valid(base) && valid(ext);
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

const std::string* ShortNames::ShortOf(std::string_view hostName) const {
  auto it = shortOf_.find(hostName);
  return it == shortOf_.end() ? nullptr : &it->second;
}

const std::string* ShortNames::HostOf(std::string_view shortName) const {
  auto it = hostOf_.find(shortName);
  return it == hostOf_.end() ? nullptr : &it->second;
}

void ShortNames::Assign(std::string_view hostName, std::string shortName) {
  hostOf_.emplace(shortName, std::string(hostName));
  shortOf_.emplace(std::string(hostName), std::move(shortName));
}

std::string ShortNames::MakeAlias(std::string_view hostName) {
  // Leading dots are not part of the name (".config" is CONFIG~1); the last
  // remaining dot starts the extension.
  std::string_view rest = hostName.substr(std::min(hostName.find_first_not_of('.'), hostName.size()));
  size_t dot = rest.rfind('.');
  std::string base = BasisChars(rest.substr(0, dot));
  std::string ext = dot == std::string_view::npos ? std::string{} : BasisChars(rest.substr(dot + 1));
  if (base.empty()) base = "_";
  if (base.size() > 6) base.resize(6);
  if (ext.size() > 3) ext.resize(3);
  std::string key = base + "." + ext;
  uint32_t& n = nextNumber_.try_emplace(key, 1).first->second;
  for (;; ++n) {
    std::string number = "~" + std::to_string(n);
    std::string alias = base.substr(0, std::min(base.size(), 8 - number.size())) + number;
    if (!ext.empty()) alias += "." + ext;
    if (!hostOf_.contains(alias)) {
      ++n;
      return alias;
    }
  }
}

void ShortNames::Add(const std::vector<std::string_view>& hostNames) {
  // Valid names first: of the new host names that upper-case to the same
  // free short name, the byte-smallest keeps it.
  std::unordered_map<std::string, std::string_view> claim;
  std::vector<std::string_view> needAlias;
  for (std::string_view host : hostNames) {
    if (shortOf_.contains(host)) continue;
    std::string upper = UpperAscii(host);
    if (!IsValidShortName(upper) || hostOf_.contains(upper)) {
      needAlias.push_back(host);
      continue;
    }
    auto [it, fresh] = claim.try_emplace(std::move(upper), host);
    if (fresh) continue;
    if (host == it->second) continue;  // listed twice
    if (host < it->second) std::swap(host, it->second);
    needAlias.push_back(host);
  }
  for (auto& [upper, host] : claim) Assign(host, upper);
  std::sort(needAlias.begin(), needAlias.end());
  needAlias.erase(std::unique(needAlias.begin(), needAlias.end()), needAlias.end());
  for (std::string_view host : needAlias) {
    if (shortOf_.contains(host)) continue;
    Assign(host, MakeAlias(host));
  }
}

}  // namespace machine
