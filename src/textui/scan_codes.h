// Scan codes of the extended keys that the field and the pickers handle.
#pragma once

#include <cstdint>

namespace textui {

inline constexpr uint8_t kScanAltR = 19;
inline constexpr uint8_t kScanAltC = 46;
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanIns = 82;
inline constexpr uint8_t kScanDel = 83;

}  // namespace textui
