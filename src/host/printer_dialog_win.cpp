// The printer dialog on Windows: a dark, fixed-size window with the heading, an owner-drawn
// list of printer cards (the default one with its badge), the notice when there is no printer,
// and owner-drawn Print and Cancel buttons. It runs modally on its owner: Escape and the close
// box cancel, Enter does nothing, a double click on a printer prints to it.

#include <windows.h>

#include "host/printer_dialog.h"

namespace WebView {
namespace {

using namespace printer_dialog;

constexpr wchar_t kClassName[] = L"TavlinPrinterDialog";
// Control ids; WM_COMMAND and WM_DRAWITEM tell the list and the two buttons apart by them.
constexpr int kListId = 100;
constexpr int kPrintId = 101;
constexpr int kCancelId = 102;

COLORREF ToColor(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// Reached from every message through the window's GWLP_USERDATA; it lives on RunPrinterDialog's
// stack.
struct DialogState {
    const std::vector<PrinterEntry>* printers = nullptr;
    HWND list = nullptr;
    // Finish sets kResultPrint or kResultCancel only once, and the message loop runs until the
    // value is non-zero.
    int result = 0;  // 0 while open
    // The list index chosen for a print; it stays -1 until Finish records one.
    int chosen = -1;
    HBRUSH background = nullptr;
    HBRUSH listBackground = nullptr;
    HFONT titleFont = nullptr;
    HFONT normalFont = nullptr;
    HFONT strongFont = nullptr;
    HFONT badgeFont = nullptr;
    Layout layout;
};

HFONT MakeFont(FontSpec spec) {
    // A negative height asks for a character height rather than a cell height, so kNormalFont
    // gives 13 px tall glyphs.
    return CreateFontW(-spec.pixelHeight, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH, L"Segoe UI");
}

// The brush and pen exist only for this call. The old objects are selected back before deletion,
// because a GDI object still selected into a DC is not deleted.
void FillRounded(HDC dc, const RECT& rect, Rgb fill, Rgb border, int corner) {
    HBRUSH brush = CreateSolidBrush(ToColor(fill));
    HPEN pen = CreatePen(PS_SOLID, 1, ToColor(border));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void DrawText(HDC dc, std::u16string_view text, RECT rect, HFONT font, Rgb color, UINT format) {
    const std::wstring wide = Wide(text);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColor(color));
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

void DrawRow(const DialogState& state, const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT row = item.rcItem;
    // Each row is first cleared to the list colour, so the gaps between the card and the row edges
    // match the list.
    HBRUSH clear = CreateSolidBrush(ToColor(kListBackground));
    FillRect(dc, &row, clear);
    DeleteObject(clear);
    // itemID is -1 when an empty list draws only its focus. Otherwise it indexes printers, since
    // the items keep the vector's order.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= state.printers->size()) return;
    const PrinterEntry& entry = (*state.printers)[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // The card is inset 4 px left and right and 3 px top and bottom, so in a 44 px row it is 38 px
    // tall.
    RECT card{row.left + kCardInsetX, row.top + kCardInsetY, row.right - kCardInsetX,
              row.bottom - kCardInsetY};
    FillRounded(dc, card, selected ? kSelectedRowFill : kRowFill,
                selected ? kSelectedRowBorder : kRowBorder, kCardCorner);
    // Beside the badge, which spans card.right - 70 to card.right - 10, the name ends 75 px before
    // the card's right edge; without the badge it ends 10 px before it.
    RECT name{card.left + kNameInsetLeft, card.top,
              card.right - (entry.isDefault ? kNameInsetRightBesideBadge : kNameInsetRight),
              card.bottom};
    // The default printer's name is drawn in the strong font even when its row is not selected.
    DrawText(dc, entry.name, name, entry.isDefault ? state.strongFont : state.normalFont,
             selected ? kSelectedRowText : kRowText,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (entry.isDefault) {
        // The badge is centred on the card: for a card from 3 to 41, middle is 22 and the badge
        // spans 12 to 32.
        const int middle = (card.top + card.bottom) / 2;
        RECT badge{card.right - kBadgeLeftInset, middle - kBadgeHeight / 2,
                   card.right - kBadgeRightInset, middle + kBadgeHeight / 2};
        const Rgb fill = selected ? kSelectedBadgeFill : kBadgeFill;
        FillRounded(dc, badge, fill, fill, kBadgeCorner);
        DrawText(dc, kDefaultBadge, badge, state.badgeFont,
                 selected ? kSelectedBadgeText : kBadgeText,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void DrawButton(const DialogState& state, const DRAWITEMSTRUCT& item) {
    const bool print = item.CtlID == kPrintId;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    HBRUSH clear = CreateSolidBrush(ToColor(kDialogBackground));
    FillRect(item.hDC, &item.rcItem, clear);
    DeleteObject(clear);
    const Rgb fill = print ? (pressed ? kPrintFillPressed : kPrintFill)
                           : (pressed ? kCancelFillPressed : kCancelFill);
    const Rgb border = print ? (pressed ? kPrintBorderPressed : kPrintBorder)
                             : (pressed ? kCancelBorderPressed : kCancelBorder);
    FillRounded(item.hDC, item.rcItem, fill, border, kButtonCorner);
    DrawText(item.hDC, print ? kPrintLabel : kCancelLabel, item.rcItem, state.strongFont,
             print ? kPrintText : kCancelText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Records the first result only; later calls return at once. A print without a list selection
// leaves result at 0, so the dialog stays open.
void Finish(DialogState& state, int result) {
    if (state.result != 0) return;
    if (result == kResultPrint) {
        const LRESULT index = SendMessageW(state.list, LB_GETCURSEL, 0, 0);
        if (index == LB_ERR) return;  // nothing chosen: the dialog stays
        state.chosen = static_cast<int>(index);
    }
    state.result = result;
}

LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the state pointer passed to CreateWindowExW, which is stored in
    // GWLP_USERDATA for every later message.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(
                              reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or with no stored state, get default handling.
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, state->background);
            return 1;
        }
        // The heading and, when there is no printer, the notice are drawn straight onto the dialog
        // rather than as child controls.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            const Rect& h = state->layout.heading;
            DrawText(dc, kHeading, RECT{h.x, h.y, h.x + h.width, h.y + h.height}, state->titleFont,
                     kStaticText, DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
            if (state->printers->empty()) {
                const Rect& n = state->layout.emptyNotice;
                DrawText(dc, kEmptyNotice, RECT{n.x, n.y, n.x + n.width, n.y + n.height},
                         state->normalFont, kStaticText, DT_CENTER | DT_TOP | DT_WORDBREAK);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CTLCOLORLISTBOX: {
            SetBkColor(reinterpret_cast<HDC>(wParam), ToColor(kListBackground));
            return reinterpret_cast<LRESULT>(state->listBackground);
        }
        case WM_MEASUREITEM: {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRowHeight;
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Only the list and the two owner-drawn buttons send WM_DRAWITEM here, so anything
            // that is not the list is a button.
            if (item.CtlID == kListId)
                DrawRow(*state, item);
            else
                DrawButton(*state, item);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == kPrintId && code == BN_CLICKED) Finish(*state, kResultPrint);
            if (id == kCancelId && code == BN_CLICKED) Finish(*state, kResultCancel);
            // A double click prints to the row the list box has just selected under the pointer.
            if (id == kListId && code == LBN_DBLCLK) Finish(*state, kResultPrint);
            return 0;
        }
        // The close box and Alt+F4 cancel instead of destroying the window; RunPrinterDialog
        // destroys it after the loop.
        case WM_CLOSE:
            Finish(*state, kResultCancel);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterDialogClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DialogProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    // A class left registered by an earlier run is accepted, so the dialog can open again in the
    // same process.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

std::u16string RunPrinterDialog(ParentWindow owner, const std::vector<PrinterEntry>& printers) {
    if (!RegisterDialogClass()) return {};
    DialogState state;
    state.printers = &printers;
    state.layout = LayoutInPixels(kBaseUnitX, kBaseUnitY);
    state.background = CreateSolidBrush(ToColor(kDialogBackground));
    state.listBackground = CreateSolidBrush(ToColor(kListBackground));
    state.titleFont = MakeFont(kTitleFont);
    state.normalFont = MakeFont(kNormalFont);
    state.strongFont = MakeFont(kStrongFont);
    state.badgeFont = MakeFont(kBadgeFont);

    // An owner is used only while its handle is still a window; otherwise the dialog opens without
    // an owner.
    HWND ownerWindow = owner.handle && IsWindow(static_cast<HWND>(owner.handle))
                           ? static_cast<HWND>(owner.handle)
                           : nullptr;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, state.layout.client.width, state.layout.client.height};
    // The window rectangle grows from the client size by the caption and frame, so the client area
    // is exactly the layout's 490 by 446 pixels.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const std::wstring title = Wide(kTitle);
    HWND dialog =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kClassName, title.c_str(), style, x, y,
                        width, height, ownerWindow, nullptr, GetModuleHandleW(nullptr), &state);
    std::u16string chosen;
    if (dialog) {
        const auto place = [&](const wchar_t* cls, const wchar_t* text, DWORD extra, int id,
                               const Rect& r) {
            return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | extra, r.x, r.y, r.width,
                                   r.height, dialog, reinterpret_cast<HMENU>(INT_PTR(id)),
                                   GetModuleHandleW(nullptr), nullptr);
        };
        // LBS_NOINTEGRALHEIGHT keeps the layout's height, which is already trimmed to whole rows.
        // LBS_NOTIFY makes the list send LBN_DBLCLK.
        state.list =
            place(L"LISTBOX", L"",
                  WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                  kListId, state.layout.list);
        place(L"BUTTON", Wide(kPrintLabel).c_str(), BS_OWNERDRAW | WS_TABSTOP, kPrintId,
              state.layout.printButton);
        place(L"BUTTON", Wide(kCancelLabel).c_str(), BS_OWNERDRAW | WS_TABSTOP, kCancelId,
              state.layout.cancelButton);
        // Without LBS_SORT, each item's position equals its index in printers, which DrawRow and
        // Finish rely on.
        for (std::size_t i = 0; i < printers.size(); ++i) {
            SendMessageW(state.list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
        }
        // With no printer, the list is hidden so the notice painted in WM_PAINT shows. Print stays
        // visible, but Finish ignores it because nothing is selected.
        if (printers.empty()) {
            ShowWindow(state.list, SW_HIDE);
        } else {
            SendMessageW(state.list, LB_SETCURSEL, 0, 0);
        }
        // Disabling the owner makes the dialog modal to it. The owner is enabled again before the
        // dialog is destroyed, so activation can return to it.
        if (ownerWindow) EnableWindow(ownerWindow, FALSE);
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
        SetFocus(printers.empty() ? dialog : state.list);

        // The dialog's own loop; a quit for the program ends it and is passed on.
        MSG message{};
        while (state.result == 0) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            // GetMessageW returns 0 for WM_QUIT, whose exit code is posted again for the outer
            // loop, and -1 on error. Both end the dialog as cancelled.
            if (got <= 0) {
                if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
                state.result = kResultCancel;
                break;
            }
            // Escape is caught here because keystrokes go to the focused list box or button, not
            // to the dialog procedure.
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
                (message.hwnd == dialog || IsChild(dialog, message.hwnd))) {
                Finish(state, kResultCancel);
                continue;
            }
            if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
                (message.hwnd == dialog || IsChild(dialog, message.hwnd))) {
                continue;  // Enter does nothing
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // chosen is checked against the vector again, so an out-of-range index never reaches it.
        if (state.result == kResultPrint && state.chosen >= 0 &&
            static_cast<std::size_t>(state.chosen) < printers.size()) {
            chosen = printers[static_cast<std::size_t>(state.chosen)].name;
        }
        if (ownerWindow) {
            EnableWindow(ownerWindow, TRUE);
            SetForegroundWindow(ownerWindow);
        }
        DestroyWindow(dialog);
    }
    DeleteObject(state.background);
    DeleteObject(state.listBackground);
    DeleteObject(state.titleFont);
    DeleteObject(state.normalFont);
    DeleteObject(state.strongFont);
    DeleteObject(state.badgeFont);
    return chosen;
}

}  // namespace WebView
