// The run's three calls into the target: open it, prepare a folder, export an item, each by the
// export type.
#include "ExportDriver.h"

// Returns whether the target could be opened; a type outside the five known ones opens nothing and
// gives false.
bool CDlgExportMSGTherad::OpenExportTarget() {
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EML: return OpenEmlTarget();
        case EXPORT_TYPE_PST: return OpenPstTarget();
        case EXPORT_TYPE_EXCHANGE: return LogonExchangeTarget();
        case EXPORT_TYPE_OFFICE365: return LogonOffice365Target();
        case EXPORT_TYPE_PROFILE: return LogonProfileTarget();
        default: return false;
    }
}

// EML always returns true and leaves errorText as it was; the store and mailbox branches empty it
// first and fill it on a failure.
bool CDlgExportMSGTherad::PrepareFolderTarget(CString& errorText) {
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EML: PrepareEmlTargetFolder(); return true;
        case EXPORT_TYPE_PST: return PrepareStoreTargetFolder(errorText);
        default: return PrepareMailboxTargetFolder(errorText);
    }
}

// A PST item is finished when this returns, but a mailbox item may still be importing on a thread
// of its own.
void CDlgExportMSGTherad::ExportItemByType(const ST_MSG_ITEM_SUMMARY& summary) {
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EML: ExportItemAsEml(summary); break;
        case EXPORT_TYPE_PST: ExportItemToPst(summary); break;
        default: ExportItemToMailbox(summary); break;
    }
}
