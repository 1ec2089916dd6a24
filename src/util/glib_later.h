#pragma once
// Work handed to the GLib main loop for later (header only, for the GTK adapters): code that
// runs inside a library's signal must not destroy the signal's emitter or start a navigation,
// so it hands that part to the loop.

#include <glib.h>

#include <functional>
#include <memory>
#include <string_view>

#include "util/trace.h"

// Runs fn once from the default main loop, at default priority. Whatever fn owns (captured
// handles, a finished job) is released there too, outside the signal that asked for it.
inline void RunLater(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            Guarded("later", [&] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}
