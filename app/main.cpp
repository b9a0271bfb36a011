// The desktop program's entry: wx creates the application object and runs its start-up.
#include "FenwoldApp.h"

wxIMPLEMENT_APP(CFenwoldApp);
