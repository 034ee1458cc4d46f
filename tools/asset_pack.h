// Packing a folder into asset entries: every regular file below it, keyed "/" + its relative
// path with forward slashes, brotli-compressed, sorted by key. Scripts (".js") are packed as
// ASCII (ascii_script).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct PackedFile {
    std::string key;
    std::filesystem::path source;
    std::string compressed;
    std::size_t size = 0;  // of the file as packed (a script's ASCII form)
};

std::vector<PackedFile> pack_folder(const std::filesystem::path& root);

// A UTF-8 script rewritten as ASCII that means the same: every other character becomes its \u
// escape (a pair of them, high and low surrogate, above U+FFFF), which stands for the same
// character in a string, a template's value, a regular expression with or without the u flag, a
// comment, and a name up to U+FFFF. The web engine keeps every script's text for the page's life,
// at two bytes a character once one character is past U+00FF, and beside the bytes it was decoded
// from unless both are ASCII; packed as ASCII, a script takes a byte a character, once. Kept as
// they are, where an escape could mean something else: a character right after an odd number of
// backslashes (an escape of it already), the spaces and line ends past ASCII (between tokens they
// separate them, escaped they would not) and the byte order mark. A template's raw text changes,
// so a tag that reads it (String.raw) must not be given such characters. Throws, naming `what` and
// the byte, on bytes that are not UTF-8.
std::string ascii_script(const std::string& utf8, const std::string& what);

std::string brotli_compress(const std::string& data);

}  // namespace tools
