/*
 * Builds the names of temporaries that stand beside their targets, and the one-line reasons for
 * failed file operations; the two functions share no state.
 */
#include "host/files/temporary_name.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace host {

std::string TemporaryName(const std::string& folder, const std::string& name) {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t seed = [] {
    std::random_device device;
    return device();
  }();
  // The odd multiplier maps distinct counts to distinct numbers modulo 2^32.
  const uint32_t number = seed ^ (static_cast<uint32_t>(getpid()) * 2654435761u) ^ (counter++ * 40503u);
  constexpr size_t kKept = 200;
  // Backing over continuation bytes (10xxxxxx) keeps characters whole; at most 1 + 200 + 10 = 211
  // bytes follow folder.
  size_t end = name.size() <= kKept ? name.size() : kKept;
  while (end < name.size() && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x~", number);
  return folder + "." + name.substr(0, end) + suffix;
}

std::string FileReason(const std::string& target, int error) {
  return target + ": " + (error != 0 ? std::strerror(error) : "write error");
}

}  // namespace host
