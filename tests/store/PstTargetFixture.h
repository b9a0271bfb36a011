// A fresh Unicode PST opened through the automation library, for tests that walk and fill its
// folders the way the export does.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "AutomationClasses.h"
#include "ComRuntime.h"
#include "FileHelpers.h"
#include "RdoCalls.h"

inline CString CorpusFile(const char* relative) { return CString(std::string(DP_CORPUS_DIR) + "/" + relative); }

class PstTargetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize();
        folder = GetTempFolderPath() + u"/target-" + CString(std::to_string(getpid())) + u"-" +
                 CString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        DeleteFolderTree(folder);
        CreateFolderPath(folder);
        settings = folder + u"/mapi.ini";
        WriteSettings(u"16.0.0.0");
        setenv("DREVIK_MAPI_SETTINGS", settings.ToUtf8().c_str(), 1);
        mapi::RegisterAutomationClasses();
        ASSERT_TRUE(session.CreateDispatch(u"Redemption.RDOSession"));
        pstPath = folder + u"/target.pst";
        store = RdoOpenPstStore(session, pstPath, MakeVariantI4(2), MakeVariantText(u"Target"),
                                MakeVariantText(u""), MakeVariantI4(0));
        ASSERT_FALSE(store.IsEmpty());
        root = RdoGetIpmRootFolder(store);
        ASSERT_FALSE(root.IsEmpty());
    }

    void TearDown() override {
        root.ReleaseDispatch();
        store.ReleaseDispatch();
        session.ReleaseDispatch();
        DeleteFolderTree(folder);
        CoUninitialize();
    }

    void WriteSettings(const char16_t* version) {
        std::ofstream(settings.ToUtf8()) << "[library]\nversion = " << CString(version).ToUtf8() << "\n";
    }

    // The names of a folder's sub-folders, in their order.
    static std::vector<CString> SubFolderNames(const Rdo& parent) {
        std::vector<CString> names;
        Rdo folders = RdoGetFolders(parent);
        for (int32_t i = 1; i <= RdoGetFolderCount(folders); ++i)
            names.push_back(RdoGetSubjectOrName(RdoGetFolderAt(folders, MakeVariantI4(i))));
        return names;
    }

    // One column of every row of a table, read in a single batch.
    static std::vector<VARIANT> Column(const Rdo& table, int32_t tag) {
        RdoSetColumns(table, MakeVariantArray({MakeVariantI4(tag)}));
        RdoGoToFirstRow(table);
        VARIANT rows = RdoGetRows(table, 100000);
        std::vector<VARIANT> values;
        if (rows.parray)
            for (const VARIANT& row : rows.parray->variants) values.push_back(row.parray->variants.at(0));
        return values;
    }

    CString folder, settings, pstPath;
    Rdo session, store, root;
};
