// The start-up splash on Windows: the build's PNG decoded with the imaging component, scaled
// down to fit, premultiplied, and shown as a layered, top-most tool window in the middle of the
// screen. It can be dragged, and closes itself after 15 seconds.

#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/splash.h"
#include "platform/splash_layout.h"
#include "splash_png.h"
#include "util/trace.h"

namespace {

// The class is registered once per process; RegisterSplashClass accepts an existing registration,
// so a later show reuses it.
constexpr wchar_t kClassName[] = L"TavlinTransparentSplashClass";
// SplashProcedure checks this id in WM_TIMER, so timers with any other id fall through to default
// handling.
constexpr UINT_PTR kTimerId = 9999;
constexpr UINT kTimerMs = 15000;

// The one splash window, or null when none is shown; ShowSplash returns early while it is set, and
// both CloseSplash and WM_DESTROY clear it.
HWND g_splash = nullptr;

// Releases the held interface when it leaves scope; out() gives COM creation calls the address of
// the raw pointer to fill.
template <typename T>
struct ComPointer {
    T* p = nullptr;
    ~ComPointer() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // premultiplied, top-down rows of width * 4 bytes
};

// Decodes the embedded PNG, scales it to the target size and premultiplies it; nothing on any
// failure.
bool DecodeSplash(int screenWidth, int screenHeight, int maxWidth, int maxHeight,
                  DecodedImage& image) {
    // CoUninitialize runs only when this succeeded, which includes the already-initialised result;
    // the interfaces live in the inner block so they are released before COM is uninitialised.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    {
        ComPointer<IWICImagingFactory> factory;
        ComPointer<IWICStream> stream;
        ComPointer<IWICBitmapDecoder> decoder;
        ComPointer<IWICBitmapFrameDecode> frame;
        ComPointer<IWICBitmapScaler> scaler;
        ComPointer<IWICFormatConverter> converter;
        UINT width = 0, height = 0;
        // Each step runs only if the one before succeeded; a zero width or height also stops here,
        // leaving ok false.
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(factory.out()))) &&
            SUCCEEDED(factory->CreateStream(stream.out())) &&
            SUCCEEDED(
                stream->InitializeFromMemory(const_cast<BYTE*>(kSplashPng), sizeof kSplashPng)) &&
            SUCCEEDED(factory->CreateDecoderFromStream(
                stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) &&
            SUCCEEDED(decoder->GetFrame(0, frame.out())) &&
            SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 && height > 0) {
            // When the target equals the decoded size, no scaler is made and the frame feeds the
            // converter directly.
            const SplashSize target =
                SplashTargetSize(screenWidth, screenHeight, static_cast<int>(width),
                                 static_cast<int>(height), maxWidth, maxHeight);
            IWICBitmapSource* source = frame.p;
            if (target.width != static_cast<int>(width) ||
                target.height != static_cast<int>(height)) {
                if (FAILED(factory->CreateBitmapScaler(scaler.out())) ||
                    FAILED(scaler->Initialize(frame.p, target.width, target.height,
                                              WICBitmapInterpolationModeFant))) {
                    // A scaler failure leaves source null, so the converter is never built and the
                    // function returns false.
                    source = nullptr;
                } else {
                    source = scaler.p;
                }
            }
            // The converter yields straight-alpha 32-bit BGRA; PremultiplyPixels then produces the
            // premultiplied form that UpdateLayeredWindow needs for per-pixel alpha.
            if (source && SUCCEEDED(factory->CreateFormatConverter(converter.out())) &&
                SUCCEEDED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA,
                                                WICBitmapDitherTypeNone, nullptr, 0.0,
                                                WICBitmapPaletteTypeCustom))) {
                image.width = target.width;
                image.height = target.height;
                // Rows are tightly packed: 700 by 450 gives 2800-byte rows and 1,260,000 bytes,
                // and CopyPixels with a null rectangle fills all of them.
                image.bgra.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
                const UINT stride = static_cast<UINT>(image.width) * 4;
                ok = SUCCEEDED(converter->CopyPixels(
                    nullptr, stride, static_cast<UINT>(image.bgra.size()), image.bgra.data()));
                if (ok) {
                    PremultiplyPixels(image.bgra.data(), image.width, image.height,
                                      static_cast<int>(stride));
                }
            }
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

// Lets the popup be dragged, closes it on its own timer, and forgets the handle when the window
// being destroyed is the current splash.
LRESULT CALLBACK SplashProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return HTCAPTION;  // dragged anywhere
        case WM_TIMER:
            if (wParam == kTimerId) {
                CloseSplash();
                return 0;
            }
            break;
        case WM_DESTROY:
            // CloseSplash has already cleared g_splash, so this matters only when the window is
            // destroyed some other way.
            if (window == g_splash) g_splash = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterSplashClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &SplashProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_APPSTARTING);
    windowClass.lpszClassName = kClassName;
    // A class already registered in this process counts as success.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Uploads the premultiplied pixels to the layered window.
bool UpdateSplashPixels(HWND window, const DecodedImage& image, int x, int y) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    // A 32-bit DIB row is width * 4 bytes with no padding, so the image buffer copies across in
    // one block.
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory && dib && bits) {
        std::copy(image.bgra.begin(), image.bgra.end(), static_cast<std::uint8_t*>(bits));
        HGDIOBJ previous = SelectObject(memory, dib);
        POINT position{x, y};
        SIZE size{image.width, image.height};
        POINT origin{0, 0};
        // Constant alpha 255 together with AC_SRC_ALPHA leaves each pixel's own alpha in sole
        // control of transparency.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ok = UpdateLayeredWindow(window, screen, &position, &size, memory, &origin, 0, &blend,
                                 ULW_ALPHA) != FALSE;
        // The original bitmap is selected back before the DIB is deleted, since GDI does not
        // delete a bitmap that is still selected into a DC.
        SelectObject(memory, previous);
    }
    if (dib) DeleteObject(dib);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

bool ShowSplash(int maxWidth, int maxHeight) {
    // A second call while a splash is shown changes nothing and reports success.
    if (g_splash) return true;
    try {
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        DecodedImage image;
        // A limit of zero or below falls back to 700 by 450.
        if (!DecodeSplash(screenWidth, screenHeight, maxWidth > 0 ? maxWidth : 700,
                          maxHeight > 0 ? maxHeight : 450, image)) {
            return false;
        }
        if (!RegisterSplashClass()) return false;
        // Centred on the primary screen: a 700-wide image on a 1920-wide screen starts at x = 610.
        const int x = (screenWidth - image.width) / 2;
        const int y = (screenHeight - image.height) / 2;
        g_splash =
            CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName,
                            L"Tavlin Splash", WS_POPUP | WS_VISIBLE, x, y, image.width,
                            image.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!g_splash) return false;
        // When the pixels cannot be drawn, the new window is destroyed, so a failed show leaves no
        // window behind.
        if (!UpdateSplashPixels(g_splash, image, x, y)) {
            CloseSplash();
            return false;
        }
        // The timer starts only after the first draw has succeeded; its WM_TIMER closes the
        // splash.
        SetTimer(g_splash, kTimerId, kTimerMs, nullptr);
        return true;
    } catch (...) {
        TraceCurrentException("show splash");
        CloseSplash();
        return false;
    }
}

void CloseSplash() {
    if (!g_splash) return;
    // g_splash is cleared before DestroyWindow, so IsSplashShown is already false while WM_DESTROY
    // runs; the timer is killed first, so no late WM_TIMER arrives.
    HWND window = g_splash;
    g_splash = nullptr;
    KillTimer(window, kTimerId);
    DestroyWindow(window);
}

bool IsSplashShown() {
    return g_splash != nullptr;
}
