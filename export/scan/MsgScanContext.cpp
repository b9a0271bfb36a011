#include "MsgScanContext.h"

#include "CurrentThread.h"

ST_MSG_SCAN_CONTEXT::ST_MSG_SCAN_CONTEXT(CPSTSession* session) : pSession(session), pfnSleep(&::Sleep) {}
