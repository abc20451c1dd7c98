/*
 * Turns the manifest's argument templates into the Java argument list. A placeholder table built
 * from the install's paths and the player's name feeds expand_launch_placeholders.
 * build_java_arguments applies it to each JVM entry, the logging entry and each game entry, then
 * forces the window size. Each expanded entry is refused if a placeholder is left over or a marker
 * is found, and quote_argfile_argument turns one argument into one argument-file line.
 */
#include "game/launch_arguments.h"

#include <algorithm>

#include "game/messages.h"
#include "game_session/session.h"

namespace qm::game {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The next search starts after the inserted text, so a value that contains the placeholder
  // itself is not rescanned by this call and the loop cannot run forever; later table entries
  // still see that text.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    // Only ASCII letters change, whatever the C locale is, and the bytes of multibyte UTF-8
    // characters pass through untouched.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

void remove_option(std::vector<std::string>& arguments, std::string_view option) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == option) {
      // Drops the element after the option, whatever it is, and an option at the end just ends the
      // loop. Example: {"--width", "854", "--demo"} keeps only "--demo".
      ++i;  // its value, when there is one
      continue;
    }
    kept.push_back(std::move(arguments[i]));
  }
  arguments = std::move(kept);
}

}  // namespace

Placeholders launch_placeholders(const PlaceholderValues& values) {
  return {
      {"classpath", values.classpath},
      {"classpath_separator", kClasspathSeparator},
      {"library_directory", values.library_directory},
      {"natives_directory", values.natives_directory},
      {"game_directory", values.game_directory},
      {"assets_root", values.assets_root},
      {"assets_index_name", "17"},
      {"launcher_name", "Quelmarin"},
      {"launcher_version", values.launcher_version},
      {"version_name", "neoforge-21.1.251"},
      {"version_type", "release"},
      {"auth_player_name", values.player_name},
      {"auth_uuid", game_session::offline_player_uuid(values.player_name)},
      {"auth_access_token", "0"},
      {"clientid", "0"},
      {"auth_xuid", "0"},
      {"user_type", "legacy"},
  };
}

Result<std::string> expand_launch_placeholders(std::string_view text, const Placeholders& table) {
  std::string out(text);
  for (const auto& [name, value] : table) replace_all(out, "${" + name + "}", value);
  // This runs only after every table entry has been replaced, so any "${" left is a name the table
  // lacks; for example "${quickPlayPath}" fails.
  if (out.find("${") != std::string::npos ||
      lower_ascii(out).find("tlauncher") != std::string::npos || out.starts_with("-javaagent")) {
    return fail(messages::kThirdPartyMetadata);
  }
  return out;
}

Result<std::string> quote_argfile_argument(std::string_view text) {
  // The three-character view keeps NUL in the set; a plain C string would end at it.
  if (text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
    return fail(messages::kBadLaunchArgument);
  }
  std::string out = "\"";
  for (char c : text) {
    // Example: C:\x"y is written as "C:\\x\"y".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

void force_window_size(std::vector<std::string>& arguments, unsigned width, unsigned height) {
  remove_option(arguments, "--width");
  remove_option(arguments, "--height");
  arguments.insert(arguments.end(),
                   {"--width", std::to_string(width), "--height", std::to_string(height)});
}

Result<std::vector<std::string>> build_java_arguments(const Manifest& manifest,
                                                      const Placeholders& table,
                                                      const JavaArgumentInput& input) {
  // The order is fixed: heap sizes, launcher properties, manifest JVM entries, logging, main
  // class, game entries, then the window size. A memory_gb of 4 gives "-Xmx4G". The first entry
  // that fails expansion fails the whole list.
  std::vector<std::string> arguments = {"-Xms1G", "-Xmx" + std::to_string(input.memory_gb) + "G"};
  if (input.attempt_id) arguments.push_back("-Dquelmarin.launchAttempt=" + *input.attempt_id);
  if (!input.diagnostics_enabled) arguments.emplace_back("-Dquelmarin.telemetry.disabled=true");
  arguments.push_back("-Dquelmarin.game.tlsHost=" + input.tls_host);
  arguments.push_back("-Dquelmarin.game.tlsPort=" + std::to_string(input.tls_port));
  for (const std::string& entry : manifest.jvm) {
    QM_TRY_ASSIGN(expanded, expand_launch_placeholders(entry, table));
    arguments.push_back(std::move(expanded));
  }
  QM_TRY_ASSIGN(logging, expand_launch_placeholders(manifest.logging, table));
  arguments.push_back(std::move(logging));
  arguments.push_back(manifest.main_class);
  for (const std::string& entry : manifest.game) {
    QM_TRY_ASSIGN(expanded, expand_launch_placeholders(entry, table));
    arguments.push_back(std::move(expanded));
  }
  force_window_size(arguments, input.width, input.height);
  return arguments;
}

}  // namespace qm::game
