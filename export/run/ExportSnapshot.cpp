/*
 * Looks up the incremental choice in the panel of the chosen export type alone; EML and unknown
 * types answer false.
 */
#include "ExportSnapshot.h"

bool ST_EXPORT_SNAPSHOT::IsIncremental() const {
    switch (nExportType) {
        case EXPORT_TYPE_PST: return pst.bIncremental;
        case EXPORT_TYPE_EXCHANGE: return exchange.bIncremental;
        case EXPORT_TYPE_OFFICE365: return office365.bIncremental;
        case EXPORT_TYPE_PROFILE: return profile.bIncremental;
        default: return false;
    }
}
