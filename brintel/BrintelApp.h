// The library's application object, started when the library is loaded.
#pragma once
#include "WinTypes.h"

class CBrintelApp {
public:
    CBrintelApp() { InitInstance(); }
    // Makes the automation library's classes creatable from this library. There is no system
    // registry to find them in, and the library carries its own copy of the COM layer's class
    // table, so it registers them itself.
    BOOL InitInstance();
};
