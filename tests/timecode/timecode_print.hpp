#pragma once
// Readable failure messages for rates and timecodes.
#include <ostream>

#include "timecode/timecode.hpp"

namespace dubdesk {

inline void PrintTo(const Rate& rate, std::ostream* out) { *out << rate.num << "/" << rate.den; }

inline void PrintTo(const Timecode& tc, std::ostream* out) {
  PrintTo(tc.rate, out);
  *out << " origin " << tc.origin << (tc.drop ? " drop-frame" : "");
}

}  // namespace dubdesk
