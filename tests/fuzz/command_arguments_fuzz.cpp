// The dispatcher's argument checks for every command: the first line names the command, the rest
// is the page's argument text. Checks that pass leave each argument of the kind its command
// declares; checks that fail name the command in the one refusal form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/arguments.h"
#include "app/commands.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = qm::fuzz::as_text(data, size);
  const std::size_t end_of_name = input.find('\n');
  if (end_of_name == std::string_view::npos) return 0;
  const qm::app::Command* found = qm::app::find_command(input.substr(0, end_of_name));
  if (found == nullptr) return 0;
  const qm::app::Command& command = *found;
  const auto args =
      qm::app::read_arguments(command.name, command.args, input.substr(end_of_name + 1));
  if (!args) {
    QM_FUZZ_CHECK(args.error().starts_with("invalid args `"));
    QM_FUZZ_CHECK(args.error().find("` for command `" + std::string(command.name) + "`: ") !=
                  std::string::npos);
    return 0;
  }
  for (const qm::app::ArgumentRule& arg : command.args) {
    const auto& value = args->at(arg.key);
    switch (arg.kind) {
      case qm::app::ArgKind::kInjected:
        QM_FUZZ_CHECK(value.is_null());
        break;
      case qm::app::ArgKind::kString:
        QM_FUZZ_CHECK(value.is_string());
        break;
      case qm::app::ArgKind::kBool:
        QM_FUZZ_CHECK(value.is_boolean());
        break;
      case qm::app::ArgKind::kOptionalString:
        QM_FUZZ_CHECK(value.is_null() || value.is_string());
        break;
      case qm::app::ArgKind::kRecord:
        if (arg.reader) QM_FUZZ_CHECK(arg.reader(value).has_value());
        break;
    }
  }
  return 0;
}
