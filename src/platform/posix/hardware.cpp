/*
 * Gathers the processor model, the physical core count and the graphics adapter names by reading
 * text files under a given root. The model comes from the first processor block of proc/cpuinfo.
 * The core count comes from sysfs topology, with cpuinfo's "cpu cores" as a fallback. Adapters
 * come from DRM card folders, named through pci.ids. A missing file only leaves that fact empty;
 * the probe fails only when the model name is missing.
 */
#include "platform/hardware.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Gives an empty optional when the file cannot be opened or has no line; otherwise it returns the
// first line, trimmed.
std::optional<std::string> read_first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return std::string(trim(line));
}

// The value of "key : value" lines of the first processor block of /proc/cpuinfo.
std::map<std::string, std::string> first_cpu_block(std::istream& in) {
  std::map<std::string, std::string> fields;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines before any field are skipped; the first blank line after a field ends the block,
    // so only the first processor is read.
    if (trim(line).empty()) {
      if (!fields.empty()) break;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    fields.emplace(std::string(trim(std::string_view(line).substr(0, colon))),
                   std::string(trim(std::string_view(line).substr(colon + 1))));
  }
  return fields;
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  // At most nine digits, so value * 10 cannot overflow: "12" gives 12, while "" or "1a" gives
  // none.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool is_numbered(std::string_view name, std::string_view prefix) {
  // Needs one or more characters after the prefix, all of them digits: "card0" and "cpu12" match,
  // while "card" and "card0-HDMI-A-1" do not.
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Physical cores: distinct core ids among the logical processors of cpu0's package.
std::optional<std::uint64_t> count_cores(const fs::path& cpu_root) {
  const auto package_of = [&](const fs::path& cpu) {
    return read_first_line(cpu / "topology/physical_package_id");
  };
  // Without cpu0's package id there is nothing to compare against, so the caller falls back to
  // cpuinfo.
  const auto first_package = package_of(cpu_root / "cpu0");
  if (!first_package) return std::nullopt;
  std::set<std::string> cores;
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(cpu_root, error)) {
    if (!is_numbered(item.path().filename().string(), "cpu")) continue;
    if (package_of(item.path()) != first_package) continue;
    // Counts distinct core ids: four logical processors in package 0 with core ids 0, 1, 0, 1 give
    // two cores.
    if (auto core = read_first_line(item.path() / "topology/core_id")) cores.insert(*core);
  }
  if (cores.empty()) return std::nullopt;
  return cores.size();
}

// "0x10de" -> "10de".
std::string pci_id(const fs::path& file) {
  std::string text = read_first_line(file).value_or("");
  if (text.starts_with("0x")) text.erase(0, 2);
  // Lowercased to match the lowercase hex ids in pci.ids; a missing file gives an empty id, which
  // never matches.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct PciNames {
  std::string vendor;
  std::string device;
};

// Looks one vendor/device pair up in the pci.ids database (vendor lines start at the margin,
// device lines with one tab, sub-system lines with two).
PciNames look_up_pci(const fs::path& database, const std::string& vendor,
                     const std::string& device) {
  PciNames names;
  std::ifstream in(database);
  std::string line;
  bool in_vendor = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      // Device lines belong to the vendor line above them, so the next vendor line ends the search
      // whether or not the device was found.
      if (in_vendor) break;
      // Only a four-character id can match; the vendor name is the rest of the line after the id,
      // trimmed.
      if (line.size() > 6 && line.compare(0, 4, vendor) == 0 && line[4] == ' ') {
        names.vendor = std::string(trim(std::string_view(line).substr(4)));
        in_vendor = true;
      }
      continue;
    }
    // line[1] != '\t' skips sub-system lines; a device id sits in the four characters after a
    // single tab.
    if (in_vendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, device) == 0 &&
        line[5] == ' ') {
      names.device = std::string(trim(std::string_view(line).substr(5)));
      break;
    }
  }
  return names;
}

std::string adapter_name(const fs::path& device_folder, const fs::path& database) {
  const std::string vendor = pci_id(device_folder / "vendor");
  const std::string device = pci_id(device_folder / "device");
  const PciNames names = look_up_pci(database, vendor, device);
  // Unknown ids still give a name: vendor 1234 and device 5678, absent from the database, become
  // "PCI 1234 Device 5678".
  const std::string vendor_name = names.vendor.empty() ? "PCI " + vendor : names.vendor;
  const std::string device_name = names.device.empty() ? "Device " + device : names.device;
  return vendor_name + " " + device_name;
}

std::vector<std::string> list_adapters(const fs::path& root) {
  fs::path database = root / "usr/share/misc/pci.ids";
  // When neither database exists, the lookup reads nothing and every name falls back to raw ids.
  if (!fs::exists(database)) database = root / "usr/share/hwdata/pci.ids";

  // Keyed by card number, so adapters come out in numeric order: card2 comes before card10, unlike
  // file-name order.
  std::map<std::uint64_t, std::string> by_card;
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(root / "sys/class/drm", error)) {
    const std::string name = item.path().filename().string();
    // "card0" is an adapter; "card0-HDMI-A-1" is one of its connectors.
    if (!is_numbered(name, "card")) continue;
    const fs::path device = item.path() / "device";
    // A device without a bound driver is not working (the equivalent of an error code).
    if (!fs::exists(device / "driver", error)) continue;
    by_card.emplace(parse_count(std::string_view(name).substr(4)).value_or(0),
                    adapter_name(device, database));
  }
  std::vector<std::string> names;
  names.reserve(by_card.size());
  for (auto& [card, name] : by_card) names.push_back(std::move(name));
  return names;
}

}  // namespace

OsResult<HardwareFacts> probe_hardware(const fs::path& root) {
  const fs::path cpuinfo_path = root / "proc/cpuinfo";
  std::ifstream cpuinfo(cpuinfo_path);
  if (!cpuinfo) return fail(OsError{"open", errno, cpuinfo_path.string()});
  const auto fields = first_cpu_block(cpuinfo);
  const auto model = fields.find("model name");
  // A missing or empty model name fails the whole probe before the other facts are gathered.
  if (model == fields.end() || model->second.empty()) {
    return fail(OsError{"read processor model", ENODATA, cpuinfo_path.string()});
  }

  HardwareFacts facts;
  facts.cpu = model->second;
  facts.cores = count_cores(root / "sys/devices/system/cpu");
  if (!facts.cores) {
    // The sysfs count is preferred; the first block's "cpu cores" field is used only when that
    // count is absent.
    if (const auto listed = fields.find("cpu cores"); listed != fields.end()) {
      facts.cores = parse_count(listed->second);
    }
  }
  facts.gpus = list_adapters(root);
  return facts;
}

}  // namespace qm::platform
