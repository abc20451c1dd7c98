#include "device/device_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm::device {
namespace {

struct LabelCase {
  std::optional<std::string> computer_name;
  std::string label;
};

class DeviceLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(DeviceLabel, FiltersTheComputerName) {
  EXPECT_EQ(device_label_for(GetParam().computer_name), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceLabel,
    testing::Values(LabelCase{"steve's #1 pc", "steves 1 pc"},
                    LabelCase{"web-01.lan_x", "web-01.lan_x"}, LabelCase{"'#!@", "Linux PC"},
                    LabelCase{std::nullopt, "Linux PC"}, LabelCase{"", "Linux PC"},
                    LabelCase{std::string(100, 'a'), std::string(64, 'a')},
                    // Letters and numbers of any script count one character each.
                    LabelCase{"Игровой ПК №2", "Игровой ПК 2"},
                    LabelCase{std::string(70, 'x') + "\xd0\x96", std::string(64, 'x')},
                    LabelCase{"\xd0\x96" + std::string(70, 'x'), "\xd0\x96" + std::string(63, 'x')},
                    LabelCase{"caf\xc3\xa9\xc2\xbd", "caf\xc3\xa9\xc2\xbd"},  // é and ½ (No)
                    // A name that is not valid UTF-8 is not used at all.
                    LabelCase{"good\xff", "Linux PC"},
                    LabelCase{std::string(70, 'x') + "\xed\xa0\x80", "Linux PC"}));

}  // namespace
}  // namespace qm::device
