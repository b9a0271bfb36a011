// The corpus messages that benchmarks repeat: real messages of less than 100 KB.
#pragma once
#include <string>
#include <vector>

// Paths of the files of DP_CORPUS_DIR's manifest under 100 KB that it does not mark malformed,
// corrupt or invalid.
std::vector<std::string> SmallCorpusFiles();
