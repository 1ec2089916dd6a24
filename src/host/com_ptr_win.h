#pragma once
// A small owning reference to a COM object (MinGW-w64 has no WRL): AddRef on copy, Release on
// destruction, QueryInterface through As.

#include <unknwn.h>

#include <utility>

namespace WebView {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes a new reference to the object.
    explicit ComPtr(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Adopts a reference the caller already owns (the out-parameter of a COM call).
    static ComPtr Attach(T* object) {
        ComPtr ptr;
        ptr.object_ = object;
        return ptr;
    }

    void Reset() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    T** Put() {
        Reset();
        return &object_;
    }

    // The same object through another interface; empty when it does not offer it.
    template <typename U>
    ComPtr<U> As(const IID& iid) const {
        ComPtr<U> other;
        if (object_) {
            void* raw = nullptr;
            if (SUCCEEDED(object_->QueryInterface(iid, &raw)) && raw)
                other = ComPtr<U>::Attach(static_cast<U*>(raw));
        }
        return other;
    }

private:
    T* object_ = nullptr;
};

}  // namespace WebView
