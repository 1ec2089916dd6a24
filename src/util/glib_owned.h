#pragma once
// Owned GLib handles for the GTK and WebKitGTK adapters (header only: the portable core never
// includes it). Each handle releases its reference when it goes out of scope, so a reference is
// taken and dropped in one place, whatever path the code leaves by.

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

// A GObject reference (also WebKit, GTK, Poppler and Pango objects).
struct ObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using OwnedObject = std::unique_ptr<T, ObjectUnref>;

// Takes over a reference the caller already holds (a `_new` result, a `_finish` result).
template <typename T>
OwnedObject<T> AdoptObject(T* object) {
    return OwnedObject<T>(object);
}

// Takes a reference of its own to an object someone else owns too.
template <typename T>
OwnedObject<T> RetainObject(T* object) {
    if (object) g_object_ref(object);
    return OwnedObject<T>(object);
}

// Takes over a fresh object whose reference is floating (a new widget): sinks it, so the
// handle holds the one full reference.
template <typename T>
OwnedObject<T> SinkObject(T* object) {
    if (object) g_object_ref_sink(object);
    return OwnedObject<T>(object);
}

// Text that GLib allocated (g_free).
struct TextFree {
    void operator()(gpointer text) const noexcept { g_free(text); }
};
using OwnedText = std::unique_ptr<char, TextFree>;

struct VariantUnref {
    void operator()(GVariant* variant) const noexcept {
        if (variant) g_variant_unref(variant);
    }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

struct BytesUnref {
    void operator()(GBytes* bytes) const noexcept {
        if (bytes) g_bytes_unref(bytes);
    }
};
using OwnedBytes = std::unique_ptr<GBytes, BytesUnref>;

// The out-parameter of a call that may fail: `Call(..., error.Out())`; freed with the slot.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { g_clear_error(&error_); }

    GError** Out() {
        g_clear_error(&error_);
        return &error_;
    }
    const GError* Get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* Message() const { return error_ && error_->message ? error_->message : ""; }

private:
    GError* error_ = nullptr;
};

// A main-loop source (timeout or idle) that is removed when the owner goes, unless it has
// already run out: the callback that ends the source calls Forget() before returning
// G_SOURCE_REMOVE.
class OwnedSource {
public:
    OwnedSource() = default;
    explicit OwnedSource(guint id) : id_(id) {}
    OwnedSource(const OwnedSource&) = delete;
    OwnedSource& operator=(const OwnedSource&) = delete;
    OwnedSource(OwnedSource&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    OwnedSource& operator=(OwnedSource&& other) noexcept {
        if (this != &other) {
            Remove();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~OwnedSource() { Remove(); }

    void Remove() {
        if (id_) g_source_remove(id_);
        id_ = 0;
    }
    void Forget() { id_ = 0; }
    bool Active() const { return id_ != 0; }

private:
    guint id_ = 0;
};
