/*
 * Tests mod_hardware and mod_hardware_task, which read a fake machine under system_ and mod
 * versions from launch.json under data_ to build one JSON reply. The machine holds proc/cpuinfo,
 * per-CPU topology files, sys/class/drm card folders and a pci.ids table. Each test works in its
 * own folder, named after the process id and the test, which is wiped before and after the test.
 */
#include "update/optional_mods/hardware.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qm::optional_mods {
namespace {

namespace fs = std::filesystem;

class HardwareProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name in the folder name keep concurrent runs and tests apart;
    // remove_all clears what an aborted earlier run left.
    base_ = fs::temp_directory_path() /
            ("qm-hw-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    system_ = base_ / "system";
    data_ = base_ / "data";
    fs::create_directories(system_);
    fs::create_directories(data_);
  }
  void TearDown() override { fs::remove_all(base_); }

  void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  // Two packages of two cores with two threads each; a working NVIDIA card, a card without a
  // driver, a connector entry, and an Intel card the database knows only the vendor of.
  void write_machine() {
    std::string cpuinfo;
    // cpu / 4 gives packages 0 and 1 and cpu % 2 gives core ids 0 and 1; the expected reply has 2
    // cores, not the 8 that cpuinfo states.
    for (int cpu = 0; cpu < 8; ++cpu) {
      cpuinfo += "processor\t: " + std::to_string(cpu) +
                 "\nmodel name\t: AMD Ryzen 7 7800X3D 8-Core Processor\ncpu cores\t: 8\n\n";
      const fs::path topology =
          system_ / ("sys/devices/system/cpu/cpu" + std::to_string(cpu)) / "topology";
      write(topology / "physical_package_id", std::to_string(cpu / 4) + "\n");
      write(topology / "core_id", std::to_string(cpu % 2) + "\n");
    }
    write(system_ / "proc/cpuinfo", cpuinfo);
    write(system_ / "sys/devices/system/cpu/online", "0-7\n");

    const fs::path drm = system_ / "sys/class/drm";
    // card1 has a driver folder and appears in gpus; card2 has none and is left out;
    // card1-HDMI-A-1 is a connector, not a card.
    write(drm / "card1/device/vendor", "0x10de\n");
    write(drm / "card1/device/device", "0x2786\n");
    fs::create_directories(drm / "card1/device/driver");
    fs::create_directories(drm / "card1-HDMI-A-1");
    write(drm / "card2/device/vendor", "0x1002\n");
    write(drm / "card2/device/device", "0x744c\n");
    // Device 0xffff is absent from pci.ids, so the reply names it as the vendor's name followed by
    // "Device ffff".
    write(drm / "card0/device/vendor", "0x8086\n");
    write(drm / "card0/device/device", "0xffff\n");
    fs::create_directories(drm / "card0/device/driver");
    // In pci.ids a vendor line starts in the first column, a device line after one tab and a
    // subsystem line after two.
    write(system_ / "usr/share/misc/pci.ids",
          "# comment\n10de  NVIDIA Corporation\n\t2786  AD104 [GeForce RTX 4070]\n"
          "\t\t1043 8890  subsystem line\n1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
          "\t744c  Navi 31 [Radeon RX 7900 XT/7900 XTX]\n8086  Intel Corporation\n"
          "\t56a0  DG2 [Arc A770]\n");
  }

  fs::path base_;
  fs::path system_;
  fs::path data_;
};

TEST_F(HardwareProbe, ReportsProcessorCoresWorkingAdaptersAndModVersions) {
  write_machine();
  write(data_ / "launch.json",
        R"({"mods":[{"path":"instances/alpha/mods/worldedit-mod-7.3.8.jar"}]})");
  const auto reply = mod_hardware(data_, system_);
  ASSERT_TRUE(reply);
  // The whole reply is compared as text, so its member order, card order and omitted members all
  // count.
  EXPECT_EQ(
      reply->dump(),
      R"({"cores":2,"cpu":"AMD Ryzen 7 7800X3D 8-Core Processor",)"
      R"("gpus":["Intel Corporation Device ffff","NVIDIA Corporation AD104 [GeForce RTX 4070]"],)"
      R"("versions":{"worldedit":"7.3.8"}})");
}

TEST_F(HardwareProbe, FallsBackToCpuinfoCoresWithoutTopology) {
  write(system_ / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Some CPU\ncpu cores\t: 6\n\n");
  // Without topology files the core count falls back to the "cpu cores" field, 6; no drm folder
  // gives an empty gpus array, and no launch.json gives null versions.
  const auto reply = mod_hardware_task(data_, system_);
  EXPECT_EQ(reply["cores"], 6);
  EXPECT_EQ(reply["gpus"], nlohmann::json::array());
  EXPECT_TRUE(reply["versions"].is_null());
}

TEST_F(HardwareProbe, AnUnprobeableMachineGivesOnlyGpusAndVersions) {
  fs::create_directories(system_ / "sys/class/drm");
  write(data_ / "launch.json", R"({"mods":[]})");
  // Without cpuinfo the cpu and cores members are left out entirely, while an empty mods list
  // gives {} instead of the null of a missing launch.json.
  EXPECT_EQ(mod_hardware_task(data_, system_).dump(), R"({"gpus":[],"versions":{}})");
}

}  // namespace
}  // namespace qm::optional_mods
