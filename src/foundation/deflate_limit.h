// How much Deflate data can hold, for telling an impossible claim before acting on it.
#pragma once

namespace tessel {

// No stream unpacks to more than this many times its size: the longest match, of 258 bytes, takes
// at least two bits.
inline constexpr int kMaxDeflateExpansion = 1032;

}  // namespace tessel
