// Names that come from pages or request headers and end up as file names. A name becomes one
// file-name component (no separators, no "." or "..", no control characters, bounded length) and
// the final path is checked to lie directly in the folder it was meant for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::size_t SAFE_NAME_MAX_BYTES = 200;

// One file-name component, or an empty text when nothing usable is left. Cuts on a UTF-8
// character boundary.
std::string safe_file_name(std::string_view name, std::size_t max_bytes = SAFE_NAME_MAX_BYTES);

// folder / safe_file_name(name) when the name leaves anything and the result's parent is the
// folder itself; nothing otherwise.
std::optional<std::filesystem::path> path_in_folder(const std::filesystem::path& folder,
                                                    std::string_view name);

}  // namespace shell
