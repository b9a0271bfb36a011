// pstcheck <file>: checks the structure of a PST file; exit status 0 when it is sound.
#include <cstdio>

#include "PstStore.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pstcheck <file.pst>\n");
        return 2;
    }
    auto problems = mapi::CheckPstFile(argv[1]);
    for (auto& p : problems) std::printf("%s\n", p.c_str());
    if (problems.empty()) std::printf("%s: no problems found\n", argv[1]);
    return problems.empty() ? 0 : 1;
}
