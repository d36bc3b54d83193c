// Reading and writing whole files and the standard streams, with errors the
// user can act on.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// A read or write that failed; what() says what and why, without the file name.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadFile(const std::filesystem::path& path);
std::string ReadStandardInput();

void WriteStandardOutput(std::string_view bytes);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Writes a temporary file beside `path` and renames it over `path`, so that a
// failure at any point leaves the original as it was. Keeps the permissions.
void ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

// Standard streams in binary mode, a closed pipe a write error, not a signal.
void PrepareStandardStreams();
