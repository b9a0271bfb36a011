// What the user chose in the "Export Item" dialog, copied into plain values when Export is
// pressed: the run reads only these, never the dialog's windows, so a run can be started and
// tested without any window.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CString.h"
#include "MsgItemFolderInfo.h"

struct ST_EXPORT_FILTER;

// The export types: the index of the dialog's "Export Type" choice. The report's target type is
// the export type plus one.
enum : int {
    EXPORT_TYPE_EML = 0,
    EXPORT_TYPE_PST = 1,
    EXPORT_TYPE_EXCHANGE = 2,
    EXPORT_TYPE_OFFICE365 = 3,
    EXPORT_TYPE_PROFILE = 4,
};

struct ST_EML_TARGET_CHOICES {
    CString strTargetFolder;
    bool bFolderNameHierarchy = true;  // "Folder Name": mirror the source hierarchy below the folder
};

struct ST_PST_TARGET_CHOICES {
    CString strTargetFolder;
    CString strFileName;  // as typed; a trailing ".pst" is dropped by the run
    CString strStoreName;
    bool bCreateUnicode = true;
    bool bPassword = false;  // "Password" checked: strPassword protects new files
    CString strPassword;
    bool bSplit = false;
    int64_t nSplitSizeBytes = 0;  // the chosen size in bytes (MB or GB already multiplied out)
    bool bIncremental = false;
};

struct ST_EXCHANGE_TARGET_CHOICES {
    CString strExchangeName;
    CString strMailbox;  // the e-mail address when hosted
    bool bHostedExchange = false;
    CString strPassword;
    int nTargetKind = 1;  // 1 mailbox, 2 public folder, 3 archive mailbox
    bool bIncremental = false;
};

struct ST_OFFICE365_TARGET_CHOICES {
    CString strUserName;
    CString strPassword;
    int nTargetKind = 4;  // 4 mailbox, 5 public folder, 6 archive mailbox
    bool bIncremental = false;
};

struct ST_PROFILE_TARGET_CHOICES {
    CString strProfileName;
    int nTargetKind = 1;
    bool bDefaultStore = false;  // "Default Store"
    bool bIncremental = false;
};

struct ST_EXPORT_SNAPSHOT {
    int nExportType = EXPORT_TYPE_EML;
    ST_EML_TARGET_CHOICES eml;
    ST_PST_TARGET_CHOICES pst;
    ST_EXCHANGE_TARGET_CHOICES exchange;
    ST_OFFICE365_TARGET_CHOICES office365;
    ST_PROFILE_TARGET_CHOICES profile;
    // The run's filter, filled by the filter panel; the run owns it from the start on. Null: every
    // item passes.
    std::shared_ptr<ST_EXPORT_FILTER> pFilter;
    // The checked source folders in tree order; no list at all opens nothing.
    std::optional<std::vector<ST_MSG_ITEM_FOLDER_INFO>> folders;

    // Whether the chosen target panel has "Incremental Export" checked (EML has none).
    bool IsIncremental() const;
};
