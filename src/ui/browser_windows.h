#pragma once
// State shared by the two browser windows (init screen and player) and their common helpers.
// Touched on the UI thread only, except ReleaseHostsFromAnyThread.

#include <filesystem>
#include <memory>
#include <string>

#include "host/web_view_host.h"
#include "platform/app_window.h"
#include "ui/window_title.h"

extern std::unique_ptr<WebView::WebViewHost> g_initHost;
extern std::unique_ptr<WebView::WebViewHost> g_playerHost;
// The window that currently hosts a browser; null when none.
extern AppWindow* g_mainWindow;

// Initialises the host of a window with one attempt. The window may be closed while the UI
// loop runs inside Initialize; the host is then released right after Initialize returns
// instead of under its feet, and the result is false. On success the host fills the client
// area.
bool InitializeWindowHost(std::unique_ptr<WebView::WebViewHost>& host, AppWindow& window,
                          const std::u16string& userDataRoot);

// Shuts down and destroys both hosts (player first). The globals are cleared before the
// shutdown, so a second call does nothing.
void ReleaseBrowserHosts();

// The process's shutdown hook: releases the hosts on the UI thread, waiting up to 7000 ms when
// called from another thread.
void ReleaseHostsFromAnyThread();

// "<local app data>/<productName>/WebView2Data"; creates the product folder (one level).
std::u16string PrepareUserDataRoot(const std::u16string& productName);

// "Failed to initialize <engine>.\n\n" + status, in the "<engine> Error" box (the engine's
// name: WebView2 on Windows); closes the splash first so the box is not hidden behind it.
void ShowBrowserInitFailure(const std::u16string& statusText);

// The window procedure rows both windows share: layout, minimise, move and activation go to
// the host that *host names (which may be null).
AppWindowEvents BrowserWindowEvents(std::unique_ptr<WebView::WebViewHost>* host);
