// Machine profiles: what each kind of access costs on the emulated PC, in nanoseconds of
// virtual time. Every port, video-memory, BIOS and DOS access advances the virtual clock by
// its cost, so the show runs as long as it did on that machine. The figures and their
// sources are listed in the README.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

struct Profile {
  std::string_view name;
  std::string_view description;
  uint32_t port_write_ns = 800;
  uint32_t port_read_ns = 1000;
  uint32_t video_write_ns = 120;
  uint32_t video_read_ns = 300;
  uint32_t ram_access_ns = 40;       // conventional memory, e.g. the BIOS data area
  uint32_t call_ns = 300;            // CPU work of one screen primitive around its accesses
  uint32_t loop_ns = 60;             // CPU work of one step of an inner loop of the show
  uint32_t time_of_day_ns = 12000;   // DOS get time (int 21h, AH = 2Ch)
  uint32_t key_test_ns = 3000;       // keyboard test (int 16h, AH = 01h)
  uint32_t key_read_ns = 4000;       // keyboard read (int 16h, AH = 00h)
  uint32_t bios_call_ns = 5000;      // int 10h entry and return
  uint32_t mode_set_ns = 9000000;    // int 10h mode set, including clearing video memory
  uint32_t dac_entry_ns = 3000;      // one DAC register loaded by int 10h, AX = 1012h
  uint32_t dos_open_ns = 1500000;    // open through the DOS file system (disk cache warm)
  uint32_t dos_close_ns = 300000;
  uint32_t dos_call_ns = 40000;      // read, seek and size calls
  uint32_t dos_byte_ns = 25;         // per byte moved by a read
  uint32_t console_line_ns = 200000;
};

// The profiles offered, the default first.
std::span<const Profile> Profiles();
// nullptr when no profile has that name.
const Profile* FindProfile(std::string_view name);
const Profile& DefaultProfile();

}  // namespace platform
