// The run's three calls into the target: open it, prepare a folder, export an item, each by the
// export type. The mailbox and profile targets are reached through logons still to come: until
// then their logon fails with its own text.
#include "ExportDriver.h"
#include "ExportReport.h"

bool CDlgExportMSGTherad::OpenExportTarget() {
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EML: return OpenEmlTarget();
        case EXPORT_TYPE_PST: return OpenPstTarget();
        default: return LogonMailboxTarget();
    }
}

bool CDlgExportMSGTherad::PrepareFolderTarget(CString& errorText) {
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EML: PrepareEmlTargetFolder(); return true;
        case EXPORT_TYPE_PST: return PrepareStoreTargetFolder(errorText);
        default: return false;
    }
}

void CDlgExportMSGTherad::ExportItemByType(const ST_MSG_ITEM_SUMMARY& summary) {
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EML: ExportItemAsEml(summary); break;
        case EXPORT_TYPE_PST: ExportItemToPst(summary); break;
        default: break;
    }
}

bool CDlgExportMSGTherad::LogonMailboxTarget() {
    if (!g_pExportReport) return false;
    ST_EXPORT_REPORT& report = *g_pExportReport;
    switch (m_choices.nExportType) {
        case EXPORT_TYPE_EXCHANGE:
            report.strErrorText = m_choices.exchange.bHostedExchange ? u"Can not login selected Hosted mailbox."
                                                                     : u"Can not login selected mailbox.";
            report.nTargetType = REPORT_TARGET_EXCHANGE;
            report.strExchangeServer = m_choices.exchange.strExchangeName;
            report.strMailbox = m_choices.exchange.strMailbox;
            break;
        case EXPORT_TYPE_OFFICE365:
            report.strErrorText = u"Can not login selected Office365 mailbox.";
            report.nTargetType = REPORT_TARGET_OFFICE365;
            report.strOffice365User = m_choices.office365.strUserName;
            break;
        case EXPORT_TYPE_PROFILE:
            report.strErrorText = u"Can not login selected profile. Please verify the profile or login in outlook";
            report.nTargetType = REPORT_TARGET_PROFILE;
            report.strProfileName = m_choices.profile.strProfileName;
            break;
        default: break;
    }
    return false;
}
