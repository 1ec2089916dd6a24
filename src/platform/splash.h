#pragma once
// The start-up splash: the build's PNG, centred, per-pixel transparent, draggable, closed by
// whoever comes first (a window showing its page, an error box, or its own 15-second timer).

// Shows the splash (once; a second call returns the one already shown). maxWidth/maxHeight of 0
// mean 700/450. Returns false when no splash could be shown; start-up goes on without one.
bool ShowSplash(int maxWidth = 700, int maxHeight = 450);

// Closes the splash if it is up. Safe to call at any time and more than once.
void CloseSplash();

// True while the splash is up (for tests and the start-up message drain).
bool IsSplashShown();
