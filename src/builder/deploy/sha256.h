// SHA-256 of a file, for the installer hash a package manager checks a download against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qh::builder::deploy {

// Upper-case hexadecimal digest of `data`.
std::string sha256Hex(const uint8_t* data, size_t size);
// Of a whole file; nothing when it cannot be read.
std::optional<std::string> sha256OfFile(const std::filesystem::path& file);

}  // namespace qh::builder::deploy
