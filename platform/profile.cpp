/*
 * Holds the fixed table of access costs and looks profiles up by name or position. Machine::Reset
 * copies the chosen entry, and the clock is then charged from that copy.
 */
#include "platform/profile.h"

#include <array>

namespace platform {
namespace {

// The first entry gives no costs, so it takes the member defaults of Profile, such as 800 ns for a
// port write; changing a default changes it too. As a constexpr table it is ready before dynamic
// initialisation, when the global Machine may already copy from it.
constexpr std::array<Profile, 3> kProfiles = {{
    {
        .name = "486",
        .description = "486DX2-66 with a local-bus VGA",
    },
    {
        .name = "pentium",
        .description = "Pentium 100 with a PCI VGA",
        .port_write_ns = 500,
        .port_read_ns = 700,
        .video_write_ns = 60,
        .video_read_ns = 240,
        .ram_access_ns = 20,
        .call_ns = 120,
        .loop_ns = 25,
        .time_of_day_ns = 5000,
        .key_test_ns = 1200,
        .key_read_ns = 1500,
        .bios_call_ns = 2000,
        .mode_set_ns = 5000000,
        .dac_entry_ns = 1800,
        .dos_open_ns = 700000,
        .dos_close_ns = 150000,
        .dos_call_ns = 18000,
        .dos_byte_ns = 10,
        .console_line_ns = 80000,
    },
    {
        // Tiny costs, so that transitions are nearly instant; the polled services keep a
        // cost of their own so that busy loops still move the clock on quickly.
        .name = "fast",
        .description = "tiny costs: transitions nearly instant",
        .port_write_ns = 2,
        .port_read_ns = 20,
        .video_write_ns = 1,
        .video_read_ns = 1,
        .ram_access_ns = 1,
        .call_ns = 1,
        .loop_ns = 1,
        .time_of_day_ns = 1000,
        .key_test_ns = 1000,
        .key_read_ns = 1000,
        .bios_call_ns = 10,
        .mode_set_ns = 1000,
        .dac_entry_ns = 1,
        .dos_open_ns = 100,
        .dos_close_ns = 100,
        .dos_call_ns = 100,
        .dos_byte_ns = 0,
        .console_line_ns = 100,
    },
}};

}  // namespace

std::span<const Profile> Profiles() { return kProfiles; }

// The match is exact, case included: "pentium" is found, "Pentium" gives nullptr. The pointer
// refers to static storage and stays valid.
const Profile* FindProfile(std::string_view name) {
  for (const Profile& p : kProfiles) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Tied to position, so reordering the table changes the default.
const Profile& DefaultProfile() { return kProfiles[0]; }

}  // namespace platform
