#include "SmallCorpus.h"

#include <fstream>
#include <sstream>

std::vector<std::string> SmallCorpusFiles() {
    std::vector<std::string> files;
    std::ifstream manifest(std::string(DP_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 5 || std::stoll(cells[4]) >= 100 * 1024) continue;
        std::string note = cells.size() > 7 ? cells[7] : "";
        if (note.find("malformed") != std::string::npos || note.find("corrupt") != std::string::npos ||
            note.find("invalid") != std::string::npos)
            continue;
        files.push_back(std::string(DP_CORPUS_DIR) + "/" + cells[0]);
    }
    return files;
}
