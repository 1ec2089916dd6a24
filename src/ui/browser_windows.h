#pragma once
// What the two browser windows (init screen and player) share: their hosts, the window that
// currently hosts a browser, and the helpers both use. Touched on the UI thread only, except
// ReleaseHostsFromAnyThread.

#include <functional>
#include <memory>
#include <string>

#include "host/web_view_host.h"
#include "platform/app_window.h"
#include "platform/platform_services.h"
#include "ui/window_title.h"

// Makes the browser host of a window (the target's engine in the program, a fake in tests).
using WebViewHostFactory = std::function<std::unique_ptr<WebView::WebViewHost>()>;

class BrowserWindows {
public:
    BrowserWindows(PlatformServices& platform, WebViewHostFactory makeHost);
    ~BrowserWindows();
    BrowserWindows(const BrowserWindows&) = delete;
    BrowserWindows& operator=(const BrowserWindows&) = delete;

    std::unique_ptr<WebView::WebViewHost> initHost;
    std::unique_ptr<WebView::WebViewHost> playerHost;
    // The window that currently hosts a browser; null when none.
    AppWindow* mainWindow = nullptr;

    PlatformServices& Platform() { return platform_; }
    std::unique_ptr<WebView::WebViewHost> MakeHost() { return makeHost_(); }

    // Initialises the host of a window with one attempt. The window may be closed while the UI
    // loop runs inside Initialize; the host is then released right after Initialize returns
    // instead of under its feet, and the result is false. On success the host fills the client
    // area.
    bool InitializeWindowHost(std::unique_ptr<WebView::WebViewHost>& host, AppWindow& window,
                              const std::u16string& userDataRoot);

    // Shuts down and destroys both hosts (player first). The hosts are taken out before the
    // shutdown, so a second call does nothing.
    void ReleaseBrowserHosts();

    // The process's shutdown hook: releases the hosts on the UI thread, waiting up to 7000 ms
    // when called from another thread.
    void ReleaseHostsFromAnyThread();

    // "<local app data>/<productName>/WebView2Data"; creates the product folder (one level).
    std::u16string PrepareUserDataRoot(const std::u16string& productName);

    // "Failed to initialize <engine>.\n\n" + status, in the "<engine> Error" box (the engine's
    // name: WebView2 on Windows); closes the splash first so the box is not hidden behind it.
    void ShowBrowserInitFailure(const std::u16string& statusText);

    // The window procedure rows both windows share: layout, minimise, move and activation go
    // to the host that *host names (which may be null).
    static AppWindowEvents BrowserWindowEvents(std::unique_ptr<WebView::WebViewHost>* host);

private:
    void ReleaseHost(std::unique_ptr<WebView::WebViewHost>& slot);

    PlatformServices& platform_;
    WebViewHostFactory makeHost_;
    // The host whose Initialize is on the stack, and whether a release waits for it to return.
    WebView::WebViewHost* initializingHost_ = nullptr;
    bool releaseAfterInitialize_ = false;
};
