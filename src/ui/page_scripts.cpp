/*
 * Keeps the page-side scripts as constant script text and builds the watermark script from two of
 * them. Every constant is a self-invoking function that first checks and sets its own window flag,
 * so a second run in the same window does nothing. The scripts that build elements wait for
 * DOMContentLoaded while the document is still loading, and otherwise build at once. The
 * watermark, print button and navigation bar scripts also watch the whole document with a
 * MutationObserver and rebuild their element when its id is gone while a body exists. The loader
 * and the bar share one element id, so the bar's showLoader shows a loader still in the page
 * rather than adding a second.
 */
#include "ui/page_scripts.h"

#include "util/text.h"

// The scripts build their elements with DOM calls rather than innerHTML, so that pages which
// enforce Trusted Types still get them.

const std::u16string_view kLoaderScript =
    uR"js((function () {
    if (window._tavlinLoaderAdded) return;
    window._tavlinLoaderAdded = true;
    // One veil per page: the top document's covers its frames while they load with it. A frame
    // gets its own only when it loads by itself after the page has loaded (a lesson that moves
    // on inside the frame page), as far as the frame may look at the page around it.
    if (window !== window.top) {
        try {
            if (window.top.document.readyState !== 'complete') return;
        } catch (e) {
            return;
        }
    }
    var LOADER_ID = 'tavlin-full-loader';
    function addLoader() {
        if (document.getElementById(LOADER_ID)) return;
        var loader = document.createElement('div');
        loader.id = LOADER_ID;
        loader.style.cssText = 'position:fixed;top:0;left:0;width:100vw;height:100vh;background:#202020;z-index:2147483647;display:flex;flex-direction:column;justify-content:center;align-items:center;transition:opacity 0.5s ease-out;';
        var spinner = document.createElement('div');
        spinner.style.cssText = 'width:60px;height:60px;border:6px solid rgba(255,255,255,0.2);border-top-color:#3498db;border-radius:50%;animation:tavlin-spin 1s linear infinite;margin-bottom:20px;';
        var text = document.createElement('div');
        text.style.cssText = 'color:white;font-family:sans-serif;font-size:20px;text-align:center;';
        // Left to right whatever the page's direction; the mark keeps the Arabic dots with the
        // Arabic words.
        text.dir = 'ltr';
        text.textContent = 'جاري التحميل...\u200F Loading...';
        var style = document.createElement('style');
        style.textContent = '@keyframes tavlin-spin{to{transform:rotate(360deg);}}';
        loader.appendChild(spinner);
        loader.appendChild(text);
        loader.appendChild(style);
        (document.body || document.documentElement).appendChild(loader);
    }
    // Lifted at once: the load event comes after the page's first layout, so the next frame
    // shows the page itself, not a veil fading over it.
    var lifted = false;
    function hideLoader() {
        lifted = true;
        var loader = document.getElementById(LOADER_ID);
        if (loader) loader.remove();
    }
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', function () {
            if (!lifted) addLoader();
        });
    } else {
        addLoader();
    }
    window.addEventListener('load', hideLoader);
    setTimeout(hideLoader, 5000);
})();)js";

// Once installed, window.print resolves to requestSystemPrint. That function posts requestPrint
// only when window.chrome.webview exists, so without the host bridge, printing does nothing. The
// plain assignment comes first. The accessor defined with configurable false then makes any later
// defineProperty on print throw, and its empty setter turns page assignments into no-ops. The
// keydown listener runs on document in the capture phase and stops propagation, so listeners
// further along the path never see Ctrl/Cmd with p, s, Shift+S, o or O. Only p asks for printing;
// the others are just swallowed.
const std::u16string_view kPrintRedirectScript =
    uR"js((function () {
    if (window._tavlinPrintBlockAdded) return;
    window._tavlinPrintBlockAdded = true;
    function requestSystemPrint() {
        if (window.chrome && window.chrome.webview) {
            window.chrome.webview.postMessage('requestPrint');
        }
    }
    // Fixed for good: the page cannot redefine it, and an assignment is ignored without an
    // error, also in strict code (a read-only value would throw there and break scripts that
    // install their own print, such as the built-in PDF viewer).
    window.print = requestSystemPrint;
    Object.defineProperty(window, 'print', {
        get: function () { return requestSystemPrint; },
        set: function () {},
        enumerable: true,
        configurable: false
    });
    document.addEventListener('keydown', function (e) {
        if (!(e.ctrlKey || e.metaKey)) return;
        if (e.key === 'p') {
            e.preventDefault();
            e.stopImmediatePropagation();
            requestSystemPrint();
            return;
        }
        if (e.key === 's' || (e.shiftKey && e.key === 'S') || e.key === 'o' || e.key === 'O') {
            e.preventDefault();
            e.stopImmediatePropagation();
        }
    }, true);
    window.addEventListener('beforeprint', function (e) { e.preventDefault(); }, true);
})();)js";

// This part ends inside a single-quoted string literal (its last text is mark.textContent = '), so
// whatever is joined after it becomes the watermark's text, and the tail closes the literal. The
// flag is set before the viewer check, so a viewer document also counts as handled and a repeated
// run there stops at the first line. addWatermark looks up the id first, which keeps one mark per
// document even when the first call and the observer both try to add it. When there is no body
// yet, the mark goes on the root element instead.
const std::u16string_view kWatermarkScriptHead =
    uR"js((function () {
    if (window._tavlinWatermarkAdded) return;
    window._tavlinWatermarkAdded = true;
    // A PDF document shown by the engine's own viewer (a frame inside the document) carries the
    // watermark once, over the whole viewer; one in the viewer's frame too would double it.
    if (location.protocol === 'webkit-pdfjs-viewer:') return;
    var WATERMARK_ID = 'tavlin-watermark';
    function addWatermark() {
        if (document.getElementById(WATERMARK_ID)) return;
        var mark = document.createElement('div');
        mark.id = WATERMARK_ID;
        mark.textContent = ')js";

// This part opens with the quote that closes the head's literal. The mark covers the viewport with
// pointer-events none, so clicks reach the page beneath. Its z-index of 2147483646 is one below
// the loader's and the print button's 2147483647, so both stay above it. The observer's callback
// adds nothing while there is no body, so mutations during early parsing do not rebuild the mark.
// When the script runs before the root element exists, the observer starts on DOMContentLoaded
// instead, since observe needs a node to watch.
const std::u16string_view kWatermarkScriptTail =
    uR"js(';
        mark.style.cssText = 'position:fixed;top:0;left:0;width:100%;height:100%;pointer-events:none;z-index:2147483646;opacity:0.15;display:flex;align-items:center;justify-content:center;font-size:3vw;color:red;transform:rotate(-30deg);font-family:Arial,sans-serif;font-weight:bold;';
        (document.body || document.documentElement).appendChild(mark);
    }
    function keepPresent() {
        new MutationObserver(function () {
            if (!document.getElementById(WATERMARK_ID) && document.body) addWatermark();
        }).observe(document.documentElement, { childList: true, subtree: true });
    }
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', addWatermark);
    } else {
        addWatermark();
    }
    if (document.documentElement) {
        keepPresent();
    } else {
        document.addEventListener('DOMContentLoaded', keepPresent);
    }
})();)js";

// The button is built and kept like the watermark: one element found by its id, and added again by
// the observer when it is removed while a body exists. Its z-index equals the loader's, so while
// both are present the element appended later is on top. Hovering scales it to 1.1 and makes its
// background fully opaque; leaving restores both. A click posts requestPrint, the same message the
// print redirect sends, and does nothing without window.chrome.webview. Because the flag is set
// before the viewer check, a viewer document adds no button.
const std::u16string_view kPrintButtonScript =
    uR"js((function () {
    if (window._tavlinPrintBtnAdded) return;
    window._tavlinPrintBtnAdded = true;
    // The document around the engine's own PDF viewer has the button already.
    if (location.protocol === 'webkit-pdfjs-viewer:') return;
    var BUTTON_ID = 'tavlin-print-btn';
    function addPrintButton() {
        if (document.getElementById(BUTTON_ID)) return;
        var button = document.createElement('button');
        button.id = BUTTON_ID;
        button.textContent = '\uD83D\uDDA8';
        button.title = 'Print';
        button.style.cssText = 'position:fixed;bottom:24px;right:24px;width:48px;height:48px;border-radius:50%;border:none;background:rgba(33,150,243,0.9);color:white;font-size:22px;cursor:pointer;z-index:2147483647;display:flex;align-items:center;justify-content:center;box-shadow:0 4px 12px rgba(0,0,0,0.3);transition:transform 0.2s,background 0.2s;';
        button.addEventListener('mouseenter', function () {
            button.style.transform = 'scale(1.1)';
            button.style.background = 'rgba(33,150,243,1)';
        });
        button.addEventListener('mouseleave', function () {
            button.style.transform = 'scale(1)';
            button.style.background = 'rgba(33,150,243,0.9)';
        });
        button.addEventListener('click', function () {
            if (window.chrome && window.chrome.webview) {
                window.chrome.webview.postMessage('requestPrint');
            }
        });
        (document.body || document.documentElement).appendChild(button);
    }
    function keepPresent() {
        new MutationObserver(function () {
            if (!document.getElementById(BUTTON_ID) && document.body) addPrintButton();
        }).observe(document.documentElement, { childList: true, subtree: true });
    }
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', addPrintButton);
    } else {
        addPrintButton();
    }
    if (document.documentElement) {
        keepPresent();
    } else {
        document.addEventListener('DOMContentLoaded', keepPresent);
    }
})();)js";

// Only a page being left shows the light loader. beforeunload shows it, and a 5 s timer kept in
// window._tavlinLoaderTimeout hides it; each showLoader restarts that timer. pageshow hides it at
// once. A mousedown anywhere on the bar, its buttons included, starts a drag. The window's
// mousemove places the bar, and mouseup saves tn_nx and tn_ny only after a real move. The click
// that ends such a drag is swallowed, since moved stays true until the next mousedown. Example for
// clampToView: with a viewport 1000 px wide and a bar 300 px wide, maxX is 700. A saved 950
// becomes 700, and a saved value that is not a number becomes 20.
const std::u16string_view kNavigationBarScript =
    uR"js((function () {
    if (window._tavlinNavAdded) return;
    window._tavlinNavAdded = true;
    var NAV_ID = 'tavlin-nav-container';
    var LOADER_ID = 'tavlin-full-loader';

    function addToPage(element) {
        (document.body || document.documentElement).appendChild(element);
    }

    function showLoader() {
        var loader = document.getElementById(LOADER_ID);
        if (loader) {
            loader.style.display = 'flex';
        } else {
            loader = document.createElement('div');
            loader.id = LOADER_ID;
            loader.style.cssText = 'position:fixed;top:0;left:0;width:100vw;height:100vh;background:rgba(255,255,255,0.7);backdrop-filter:blur(3px);z-index:2147483647;display:flex;justify-content:center;align-items:center;';
            var spinner = document.createElement('div');
            spinner.style.cssText = 'width:50px;height:50px;border:5px solid rgba(0,0,0,0.1);border-top-color:#3498db;border-radius:50%;animation:tavlin-spin 1s linear infinite;';
            var style = document.createElement('style');
            style.textContent = '@keyframes tavlin-spin{to{transform:rotate(360deg);}}';
            loader.appendChild(spinner);
            loader.appendChild(style);
            addToPage(loader);
        }
        if (window._tavlinLoaderTimeout) clearTimeout(window._tavlinLoaderTimeout);
        window._tavlinLoaderTimeout = setTimeout(function () {
            var current = document.getElementById(LOADER_ID);
            if (current) current.style.display = 'none';
        }, 5000);
    }

    // The veil covers the page while it is being left. A page shown again (from the back and
    // forward cache, or because the navigation went elsewhere) takes it away at once.
    function hideLoader() {
        if (window._tavlinLoaderTimeout) clearTimeout(window._tavlinLoaderTimeout);
        var current = document.getElementById(LOADER_ID);
        if (current) current.style.display = 'none';
    }
    window.addEventListener('beforeunload', showLoader);
    window.addEventListener('pageshow', hideLoader);
    window.addEventListener('keydown', function (e) {
        if ((e.ctrlKey || e.metaKey) && (e.key === 'o' || e.key === 'O')) {
            e.preventDefault();
            e.stopImmediatePropagation();
        }
    }, true);

    function storedPosition(key) {
        try {
            return localStorage.getItem(key) || '20';
        } catch (err) {
            return '20';
        }
    }

    // Drag state of the bar; a press that moved more than 3 px is a drag, not a click.
    var drag = { active: false, moved: false, startX: 0, startY: 0, left: 0, top: 0, x: 0, y: 0,
                 userSelect: '' };

    // The bar always stays whole inside the visible area (the window may have shrunk since the
    // position was saved, or the saved value may be anything), at the width it has once its
    // folding or unfolding has run.
    function clampToView(nav, x, y) {
        var width = barWidth(nav, isUnfolded(nav));
        var height = nav.offsetHeight || 0;
        var maxX = Math.max(0, document.documentElement.clientWidth - width);
        var maxY = Math.max(0, document.documentElement.clientHeight - height);
        x = Number(x);
        y = Number(y);
        if (!isFinite(x)) x = 20;
        if (!isFinite(y)) y = 20;
        return { x: Math.round(Math.min(Math.max(x, 0), maxX)),
                 y: Math.round(Math.min(Math.max(y, 0), maxY)) };
    }

    function keepInView() {
        var nav = document.getElementById(NAV_ID);
        if (!nav || drag.active) return;
        delete nav.dataset.restLeft;
        var place = clampToView(nav, parseFloat(nav.style.left), parseFloat(nav.style.top));
        nav.style.left = place.x + 'px';
        nav.style.top = place.y + 'px';
    }
    window.addEventListener('resize', keepInView);

    window.addEventListener('mousemove', function (e) {
        if (!drag.active) return;
        var nav = document.getElementById(NAV_ID);
        if (!nav) return;
        var dx = e.clientX - drag.startX;
        var dy = e.clientY - drag.startY;
        if (Math.abs(dx) > 3 || Math.abs(dy) > 3) drag.moved = true;
        var place = clampToView(nav, drag.left + dx, drag.top + dy);
        drag.x = place.x;
        drag.y = place.y;
        nav.style.left = drag.x + 'px';
        nav.style.top = drag.y + 'px';
        e.preventDefault();
    });
    window.addEventListener('mouseup', function () {
        if (!drag.active) return;
        drag.active = false;
        document.documentElement.style.userSelect = drag.userSelect;
        document.documentElement.style.webkitUserSelect = drag.userSelect;
        var nav = document.getElementById(NAV_ID);
        if (!nav) return;
        nav.style.cursor = 'grab';
        // The bar's left and top are animated (transition all), so offsetLeft and offsetTop
        // still lag behind here; the place it is moving to is what the user chose.
        if (drag.moved) {
            delete nav.dataset.restLeft;
            try {
                localStorage.setItem('tn_nx', drag.x);
                localStorage.setItem('tn_ny', drag.y);
            } catch (err) {
            }
        }
    });

    function gripIcon() {
        var ns = 'http://www.w3.org/2000/svg';
        var svg = document.createElementNS(ns, 'svg');
        svg.setAttribute('width', '20');
        svg.setAttribute('height', '20');
        svg.setAttribute('viewBox', '0 0 20 20');
        svg.setAttribute('fill', 'white');
        [4, 10, 16].forEach(function (cy) {
            [7, 13].forEach(function (cx) {
                var dot = document.createElementNS(ns, 'circle');
                dot.setAttribute('cx', String(cx));
                dot.setAttribute('cy', String(cy));
                dot.setAttribute('r', '1.8');
                svg.appendChild(dot);
            });
        });
        return svg;
    }

    // Four corner brackets, drawn rather than taken from a font that may lack the sign.
    function fullscreenIcon() {
        var ns = 'http://www.w3.org/2000/svg';
        var svg = document.createElementNS(ns, 'svg');
        svg.setAttribute('width', '16');
        svg.setAttribute('height', '16');
        svg.setAttribute('viewBox', '0 0 16 16');
        var path = document.createElementNS(ns, 'path');
        path.setAttribute('d', 'M1 5V1h4M11 1h4v4M15 11v4h-4M5 15H1v-4');
        path.setAttribute('fill', 'none');
        path.setAttribute('stroke', '#333');
        path.setAttribute('stroke-width', '2');
        svg.appendChild(path);
        return svg;
    }

    var BUTTON_STYLE = 'background:rgba(255, 255, 255, 0.9);border:none;padding:8px;border-radius:8px;font-weight:bold;cursor:pointer;font-family:sans-serif;color:#333;display:flex;align-items:center;justify-content:center;transition:all 0.3s ease;';
    var LABEL_STYLE = 'max-width:0px;opacity:0;overflow:hidden;white-space:nowrap;transition:all 0.3s ease;margin-left:0px;';
    var BUTTONS = [
        { icon: '\uD83C\uDFE0', label: 'Home', message: 'btn_home', loader: true },
        { icon: '\u2190', label: 'Back', message: 'btn_back', loader: true },
        { icon: '\u21BB', label: 'Reload', message: 'btn_reload', loader: true },
        { icon: fullscreenIcon, label: 'Fullscreen', message: 'btn_fullscreen', loader: false }
    ];

    // The bar's width folded or unfolded, from its parts' own sizes, so that a bar still folding
    // or unfolding gives the width it is going to have: its padding, the handle, the gaps, and
    // each button's sign and padding, plus, unfolded, its label (up to its cap) with its margin;
    // unfolded, the bar is also scaled up a little about its centre.
    function barWidth(nav, unfolded) {
        var width = 16 + (nav.firstChild ? nav.firstChild.offsetWidth : 0);
        var buttons = nav.querySelectorAll('button');
        for (var i = 0; i < buttons.length; i++) {
            var icon = buttons[i].firstChild;
            var label = buttons[i].querySelector('.nav-text');
            width += 10 + (unfolded ? 32 : 16) + (icon ? icon.offsetWidth : 0);
            if (unfolded && label) width += Math.min(label.scrollWidth, 120) + 4;
        }
        return unfolded ? Math.ceil(width * 1.025) + 2 : width;
    }

    function isUnfolded(nav) {
        return nav.matches(':hover');
    }

    // Unfolded near the right edge, the bar would reach past it and hide its last buttons: it
    // moves left while unfolded and goes back to its place when it folds again.
    function setExpanded(nav, expanded) {
        if (expanded && !drag.active && nav.dataset.restLeft === undefined) {
            var left = parseFloat(nav.style.left) || 0;
            var room = Math.max(0, document.documentElement.clientWidth - barWidth(nav, true));
            if (left > room) {
                nav.dataset.restLeft = String(left);
                nav.style.left = room + 'px';
            }
        } else if (!expanded && !drag.active && nav.dataset.restLeft !== undefined) {
            nav.style.left = nav.dataset.restLeft + 'px';
            delete nav.dataset.restLeft;
        }
        nav.style.opacity = expanded ? '1' : '0.4';
        nav.style.transform = expanded ? 'scale(1.05)' : 'scale(1)';
        var buttons = nav.querySelectorAll('button');
        for (var i = 0; i < buttons.length; i++) {
            buttons[i].style.padding = expanded ? '8px 16px' : '8px';
        }
        var labels = nav.querySelectorAll('.nav-text');
        for (var j = 0; j < labels.length; j++) {
            labels[j].style.maxWidth = expanded ? '120px' : '0px';
            labels[j].style.opacity = expanded ? '1' : '0';
            labels[j].style.marginLeft = expanded ? '4px' : '0px';
        }
    }

    function injectNav() {
        if (document.getElementById(NAV_ID)) return;
        var nav = document.createElement('div');
        nav.id = NAV_ID;
        nav.style.cssText = 'position:fixed;left:' + storedPosition('tn_nx') + 'px;top:' + storedPosition('tn_ny') + 'px;z-index:2147483646;display:flex;gap:10px;padding:8px;background:rgba(0, 0, 0, 0.4);backdrop-filter:blur(10px);border-radius:12px;transition:all 0.3s ease;opacity:0.4;align-items:center;box-shadow:0 4px 6px rgba(0,0,0,0.1);';

        var handle = document.createElement('div');
        handle.style.cssText = 'cursor:grab;display:flex;align-items:center;justify-content:center;opacity:0.7;';
        handle.appendChild(gripIcon());
        nav.appendChild(handle);

        nav.addEventListener('mousedown', function (e) {
            if (e.button !== 0) return;
            // No text of the page gets selected while the bar is dragged.
            e.preventDefault();
            drag.userSelect = document.documentElement.style.userSelect || '';
            document.documentElement.style.userSelect = 'none';
            document.documentElement.style.webkitUserSelect = 'none';
            drag.active = true;
            drag.moved = false;
            drag.startX = e.clientX;
            drag.startY = e.clientY;
            drag.left = nav.offsetLeft;
            drag.top = nav.offsetTop;
            drag.x = drag.left;
            drag.y = drag.top;
            nav.style.cursor = 'grabbing';
        });

        BUTTONS.forEach(function (spec) {
            var button = document.createElement('button');
            button.style.cssText = BUTTON_STYLE;
            var icon = document.createElement('span');
            icon.style.cssText = 'display:inline-flex;align-items:center;';
            if (typeof spec.icon === 'function') icon.appendChild(spec.icon());
            else icon.textContent = spec.icon;
            var label = document.createElement('span');
            label.className = 'nav-text';
            label.style.cssText = LABEL_STYLE;
            label.textContent = spec.label;
            button.appendChild(icon);
            button.appendChild(label);
            button.addEventListener('click', function (e) {
                if (drag.moved) {
                    e.preventDefault();
                    e.stopPropagation();
                    return;
                }
                if (spec.loader) showLoader();
                window.chrome.webview.postMessage(spec.message);
            });
            nav.appendChild(button);
        });

        nav.addEventListener('mouseenter', function () { setExpanded(nav, true); });
        nav.addEventListener('mouseleave', function () { setExpanded(nav, false); });
        addToPage(nav);
        keepInView();
    }

    function keepPresent() {
        new MutationObserver(function () {
            if (!document.getElementById(NAV_ID) && document.body) injectNav();
        }).observe(document.documentElement, { childList: true, subtree: true });
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', injectNav);
    } else {
        injectNav();
    }
    if (document.documentElement) {
        keepPresent();
    } else {
        document.addEventListener('DOMContentLoaded', keepPresent);
    }
})();)js";

// The head leaves a single-quoted script literal open, so the text goes through EscapeJsString
// before it is placed between head and tail. Unescaped, a quote or line break in the text would
// end the literal early, and the rest of the text would be read as script, or the whole script
// would fail to parse and no watermark would appear.
std::u16string BuildWatermarkScript(std::u16string_view watermarkText) {
    // The result is built by appending into one string rather than through a chain of operator+,
    // so no temporary copies of the growing text are made.
    std::u16string script;
    // The text is escaped first and kept, because its length is needed for the reservation. That
    // length can exceed the input's when characters are escaped.
    const std::u16string escaped = EscapeJsString(watermarkText);
    // Reserves exactly the final length, so the three appends never reallocate. For example, with
    // escaped text of 12 units, the capacity is the two stored parts' sizes plus 12.
    script.reserve(kWatermarkScriptHead.size() + escaped.size() + kWatermarkScriptTail.size());
    // The order is fixed: head, then text, then tail. Any other order leaves the literal unclosed
    // or the function incomplete.
    script += kWatermarkScriptHead;
    // This is the only part that differs between contents. It becomes the mark's textContent, so
    // any HTML in it is shown as characters, not parsed.
    script += escaped;
    // Closes the literal and finishes the function, so the result is one complete self-invoking
    // script.
    script += kWatermarkScriptTail;
    // Returned by value, so the caller owns a string independent of the stored parts.
    return script;
}
