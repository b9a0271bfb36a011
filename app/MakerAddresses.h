// The maker's addresses shown by the program: the product web page, the support and the sales
// mail addresses. Each is a setting (section "Settings"), so that a reseller can change it without
// a new build, and has its default in this one place; the support address also feeds the advice
// text of the automation library's failures.
#pragma once
#include "CString.h"

CString GetHomePageAddress();
CString GetSalesEmailAddress();
// Reads the support address setting into the one the advice text names (GetSupportEmailAddress);
// called at start-up once the settings store is open.
void LoadSupportEmailAddress();
