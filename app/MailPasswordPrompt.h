// The password prompt of mail accounts that configure no password command: the message store
// library asks it during a logon, on the logon's thread; the dialog itself runs on the GUI thread.
#pragma once

// Registers the prompt with the message store library (once, at start-up).
void RegisterMailPasswordPrompt();
// Removes it again (at exit, before the GUI thread stops serving).
void RemoveMailPasswordPrompt();
