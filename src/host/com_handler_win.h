#pragma once
// COM callback objects built from a function: the completion and event handlers that the
// browser control calls. Each holds only its function (which holds no more than a weak way back
// to its owner), so a handler the control keeps after the host is gone finds nothing to call
// into. No exception leaves Invoke.

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "host/com_ptr_win.h"
#include "util/trace.h"

namespace WebView {

template <typename Interface, typename... Args>
class CallbackHandler final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    static ComPtr<Interface> Make(const IID& iid, Function function) {
        return ComPtr<Interface>::Attach(new CallbackHandler(iid, std::move(function)));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        if (!function_) return S_OK;
        try {
            return function_(args...);
        } catch (...) {
            TraceCurrentException("com handler");
            return E_FAIL;
        }
    }

private:
    CallbackHandler(const IID& iid, Function function)
        : iid_(iid), function_(std::move(function)) {}
    ~CallbackHandler() = default;

    const IID& iid_;
    Function function_;
    std::atomic<ULONG> references_{1};
};

}  // namespace WebView
