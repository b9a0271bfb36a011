// Running the Python checker of .eml files from the tests, and the pieces of its facts file.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Json.h"
#include "Message.h"

namespace mapi::eml::test {

// Writes `message` as `<name>.eml` and `expected` as `<name>.json` into the test folder and runs
// check_eml.py on them; success when the checker passes, else its report.
::testing::AssertionResult PassesEmlCheck(const Message& message, const Json& expected, const std::string& name);

// Writes `expected` to `jsonPath` and runs check_eml.py on the .eml already written.
::testing::AssertionResult CheckEmlFile(const std::string& emlPath, const Json& expected, const std::string& jsonPath);

// Runs check_eml.py once over pairs of written files (the list goes to `listPath`); the
// result's message holds the checker's report either way.
::testing::AssertionResult CheckEmlBatch(const std::vector<std::pair<std::string, std::string>>& emlAndJsonPaths,
                                         const std::string& listPath);

// [[name, address], ...]; an empty address stands for a group (null).
Json Addresses(const std::vector<std::pair<std::string, std::string>>& entries);
std::string Base64(const Bytes& data);
std::string Utf8(const std::u16string& text);
// A folder of its own for the files of one test.
std::string TestFolder();

}  // namespace mapi::eml::test
