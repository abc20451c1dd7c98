#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace qm::test {

// What a player's tool or another program may leave under the name of a file the launcher keeps.
enum class Planted {
  kFifo,  // a FIFO nobody has open: a plain open for reading or writing would wait for good
  kLink,  // a symbolic link to a file outside, which a write must never reach
};

inline constexpr Planted kPlantedKinds[] = {Planted::kFifo, Planted::kLink};

std::string_view planted_name(Planted kind);

// Puts `kind` at `path` (replacing what is there); a link points at `outside`, which is written
// with `outside_bytes` first.
void plant(Planted kind, const std::filesystem::path& path, const std::filesystem::path& outside,
           std::string_view outside_bytes = "outside");

// Runs `call` on its own thread and gives it the patience bound, room for a loaded machine (a
// call that does not wait returns at once). When it has not returned by then it is waiting on the
// FIFO at `fifo`: that FIFO is opened at both ends to let it go, the call is waited for, and the
// answer is false.
bool returns_without_waiting(const std::function<void()>& call, const std::filesystem::path& fifo);

}  // namespace qm::test
