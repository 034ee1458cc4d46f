// tosu.env, tosu's own settings file beside its executable: the line rules every reader and
// writer here follows, the allow-list edit made before tosu starts, and tosu's static folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tosu {

// A line ends at a line feed (a carriage return right before it belongs to the end); the last
// line may have none, and nothing follows a final line end.
std::vector<std::string_view> env_lines(std::string_view text);

// The first setting of the key ("KEY=" after leading white space), trimmed, its double quotes
// stripped from both ends.
std::optional<std::string> env_value(std::string_view text, std::string_view key);

struct EnvEdit {
    std::string text;
    bool changed = false;
};
// Every setting line of the key becomes "KEY=VALUE" (unless it already is, blanks aside); none:
// the line is appended. Lines end in CRLF only when the text held a CRLF.
EnvEdit env_set(std::string_view text, std::string_view key, std::string_view value);

// The allow-list and dashboard edit in text form (CRLF line ends throughout).
EnvEdit tosu_env_edit(std::string_view text, std::string_view page_host);

// Lets the pages' host into tosu's allow-list and keeps its dashboard shut. Rewrites tosu.env
// only when that changes it, after copying it to "tosu.env.bak-before-mireloquin". True only when
// it wrote; false when there is no tosu.env (tosu writes it at its first start), it is not UTF-8,
// nothing changed or the write failed.
bool write_tosu_env(const std::filesystem::path& tosu_exe, std::string_view page_host);

inline constexpr std::string_view ENV_BACKUP_NAME = "tosu.env.bak-before-mireloquin";

// STATIC_FOLDER_PATH (missing or empty: "./static"), absolute as it stands, else in tosu's folder.
std::filesystem::path tosu_static_value(std::string_view env_text,
                                        const std::filesystem::path& dir);

struct TosuFolders {
    std::filesystem::path dir;
    std::string env_text;  // empty when tosu.env is missing or unreadable
    std::filesystem::path static_dir;
};
// The folders for a found tosu executable; nothing when it has no parent folder.
std::optional<TosuFolders> tosu_folders(const std::filesystem::path& tosu_exe);

}  // namespace tosu
