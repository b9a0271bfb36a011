// The kit's message box: the handler of ShowMessageBox over wx's generic message dialog (with the
// icon and buttons of a Windows box of its type, no minimise or maximise button), shown on the GUI
// thread whichever thread asks, owned by the active top-level window.
#pragma once

// Installs the handler; call on the GUI thread after InstallGuiMessagePump.
void InstallKitMessageBox();
