// Export runs into mailboxes of a real IMAP server: the tests' private Dovecot, its users as
// accounts of the automation library's settings file, and what an independent client
// (imap_peer.py) reads back from the server.
#pragma once
#include <algorithm>

#include "ComRuntime.h"
#include "DovecotServer.h"
#include "ExportRunFixture.h"
#include "TargetSession.h"

namespace mailbox_server_test {
using namespace export_run_test;

struct ServerUser {
    const char* address;
    const char* password;
};
inline constexpr ServerUser kAlice{"alice@test.local", "alice-pw"};
inline constexpr ServerUser kBob{"bob@test.local", "bob-pw"};  // a quota of 64 KiB

class MailboxServerFixture : public ExportRunFixture {
protected:
    void SetUp() override {
        ExportRunFixture::SetUp();
        CoInitialize();
        UseServer(imaptest::SharedServer());
    }

    void TearDown() override {
        CoUninitialize();
        ExportRunFixture::TearDown();
    }

    // Alice and bob as accounts on `server`; every wait on it lasts at most `timeoutSeconds`.
    void UseServer(const imaptest::DovecotServer& server, int timeoutSeconds = 30) {
        std::ofstream(folder.Path("mapi.ini"))
            << "[library]\nversion = 16.0.0.0\nnetwork_timeout = " << timeoutSeconds << "\n"
            << imaptest::AccountSection(server, kAlice.address, "password_command = printf alice-pw\n")
            << imaptest::AccountSection(server, kBob.address, "password_command = printf bob-pw\n");
    }

    // An Exchange logon to the user's mailbox on the server; one source folder per pair of a
    // folder on disk and its hierarchy.
    static ST_EXPORT_SNAPSHOT Choices(const ServerUser& user, const std::vector<std::pair<std::string, CString>>& folders,
                                      bool incremental = false) {
        ST_EXPORT_SNAPSHOT choices;
        choices.nExportType = EXPORT_TYPE_EXCHANGE;
        choices.exchange.strExchangeName = u"localhost";
        choices.exchange.strMailbox = CString(user.address);
        choices.exchange.nTargetKind = TARGET_KIND_MAILBOX;
        choices.exchange.bIncremental = incremental;
        choices.folders.emplace();
        for (const auto& [path, hierarchy] : folders) {
            ST_MSG_ITEM_FOLDER_INFO record;
            record.strFolderPath = CString(path);
            record.strFolderHierarchy = hierarchy;
            choices.folders->push_back(record);
        }
        return choices;
    }

    // The stamps (source paths) of the messages of a mailbox on the server, sorted.
    static std::vector<std::string> StampsOnServer(const imaptest::DovecotServer& server, const ServerUser& user,
                                                   const std::string& mailbox) {
        std::vector<std::string> stamps;
        for (auto& message : imaptest::ParseFetched(server.Peer(user.address, user.password, {"fetch", mailbox})))
            stamps.push_back(message["STAMP"]);
        std::sort(stamps.begin(), stamps.end());
        return stamps;
    }

    // The report's exported item names and failures with a text, over every folder.
    std::vector<std::string> Exported() const {
        std::vector<std::string> names;
        for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports)
            for (const CString& name : entry.lstExportedItems) names.push_back(name.ToUtf8());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<ST_ITEM_ERROR> Errors() const {
        std::vector<ST_ITEM_ERROR> errors;
        for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports)
            errors.insert(errors.end(), entry.pErrors->begin(), entry.pErrors->end());
        return errors;
    }

    // File names of paths, sorted.
    static std::vector<std::string> Names(const std::vector<std::string>& paths) {
        std::vector<std::string> names;
        for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace mailbox_server_test
