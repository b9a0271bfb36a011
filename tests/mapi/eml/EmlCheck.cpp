#include "EmlCheck.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "CodePage.h"
#include "EmlWriter.h"

namespace mapi::eml::test {

namespace {
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

::testing::AssertionResult RunChecker(const std::string& arguments) {
    std::string command = ShellQuoted(DP_PYTHON) + " " + ShellQuoted(DP_CHECK_EML) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return ::testing::AssertionFailure() << "cannot run " << command;
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess() << output;
    return ::testing::AssertionFailure() << "check_eml.py " << arguments << " fails:\n" << output;
}
}  // namespace

std::string TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::string folder = ::testing::TempDir() + "eml-" + std::to_string(getpid()) + "-" + name;
    // A process id comes back in later runs: what an earlier process left there goes first.
    static std::set<std::string> made;
    if (made.insert(folder).second) std::filesystem::remove_all(folder);
    mkdir(folder.c_str(), 0777);
    return folder;
}

::testing::AssertionResult CheckEmlFile(const std::string& emlPath, const Json& expected, const std::string& jsonPath) {
    WriteText(jsonPath, expected.Dump());
    return RunChecker(ShellQuoted(emlPath) + " " + ShellQuoted(jsonPath));
}

::testing::AssertionResult CheckEmlBatch(const std::vector<std::pair<std::string, std::string>>& emlAndJsonPaths,
                                         const std::string& listPath) {
    std::string list;
    for (const auto& [eml, json] : emlAndJsonPaths) list += eml + "\t" + json + "\n";
    WriteText(listPath, list);
    return RunChecker("--batch " + ShellQuoted(listPath));
}

::testing::AssertionResult PassesEmlCheck(const Message& message, const Json& expected, const std::string& name) {
    std::string base = TestFolder() + "/" + name;
    WriteText(base + ".eml", MessageToMime(message));
    return CheckEmlFile(base + ".eml", expected, base + ".json");
}

Json Addresses(const std::vector<std::pair<std::string, std::string>>& entries) {
    Json list = Json::Array();
    for (const auto& [name, address] : entries)
        list.Add(Json::Array().Add(name).Add(address.empty() ? Json::Null() : Json(address)));
    return list;
}

std::string Base64(const Bytes& data) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t chunk = uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) chunk |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) chunk |= data[i + 2];
        out += kDigits[(chunk >> 18) & 63];
        out += kDigits[(chunk >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(chunk >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[chunk & 63] : '=';
    }
    return out;
}

std::string Utf8(const std::u16string& text) { return EncodeCodePage(text, 65001); }

}  // namespace mapi::eml::test
