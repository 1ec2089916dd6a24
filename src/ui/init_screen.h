#pragma once
// The init screen: the window that shows the tenant's portal when the program starts without
// a content link, with the floating navigation bar and printing.

#include <string>

// Creates the window and its browser host and opens the start address. False when the window
// or the host could not be created (the host's failure has been reported to the user then).
bool CreateInitScreen();

// Reacts to a web message of the init screen's pages (navigation bar, printing).
void OnInitScreenMessage(const std::u16string& message);
