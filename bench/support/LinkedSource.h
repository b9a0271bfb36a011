// Source folders of benchmarks: many message files made of a few, as links (copies where the
// file system takes no links), so that big runs cost no disk space.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Fills `folder` with `count` files "000000.msg", ... linked to `messages` in turn; its path.
std::string MakeLinkedSource(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& messages,
                             int count);
