#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace krevo::test
{
/** An empty folder area/name inside this test process's temporary shared documents folder. */
inline std::filesystem::path freshFolder (const std::string& area, const std::string& name)
{
    const auto* shared = std::getenv ("KREVO_SHARED_DOCUMENTS");   // a temporary folder per test process
    const auto folder = std::filesystem::path (shared != nullptr ? shared : "") / area / name;
    std::filesystem::remove_all (folder);
    std::filesystem::create_directories (folder);
    return folder;
}

/** A whole file as a container of its bytes (std::string, std::vector<unsigned char>). */
template <typename Bytes>
Bytes readWholeFile (const std::filesystem::path& path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}
} // namespace krevo::test
