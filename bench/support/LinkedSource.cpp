#include "LinkedSource.h"

#include <cstdio>

std::string MakeLinkedSource(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& messages,
                             int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.msg", i);
        const std::filesystem::path& message = messages[size_t(i) % messages.size()];
        std::error_code error;
        std::filesystem::create_hard_link(message, folder / name, error);
        if (error) std::filesystem::copy_file(message, folder / name);
    }
    return folder.string();
}
