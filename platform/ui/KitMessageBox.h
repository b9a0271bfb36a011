// The kit's message box: the handler of ShowMessageBox over wxMessageDialog, shown on the GUI
// thread whichever thread asks, owned by the active top-level window.
#pragma once

// Installs the handler; call on the GUI thread after InstallGuiMessagePump.
void InstallKitMessageBox();
