// A stand-in for Windows' dxgi.dll whose listings fail, as Wine's DXGI now and
// then does: the Wine stage puts it beside a copy of the standalone and loads
// it in place of the system's (WINEDLLOVERRIDES=dxgi=n). TAVREL_DXGI_FAILURE
// says what fails:
//   factory  - CreateDXGIFactory fails and makes no factory;
//   adapters - the factory's adapter listing fails and returns no adapter;
//   outputs  - the one adapter's output listing fails and returns no output.
#include <dxgi.h>

#include <cstdlib>
#include <cstring>

namespace
{
const char* failure()
{
    const char* value = std::getenv ("TAVREL_DXGI_FAILURE");
    return value != nullptr ? value : "";
}

/** IUnknown for objects that live as long as the program. */
template <typename Interface>
struct Lasting : Interface
{
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID, void** object) override
    {
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SetPrivateData (REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface (REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData (REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent (REFIID, void** parent) override
    {
        *parent = nullptr;
        return E_NOTIMPL;
    }
};

struct FailingAdapter final : Lasting<IDXGIAdapter>
{
    HRESULT STDMETHODCALLTYPE EnumOutputs (UINT, IDXGIOutput** output) override
    {
        *output = nullptr;
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetDesc (DXGI_ADAPTER_DESC* desc) override
    {
        std::memset (desc, 0, sizeof *desc);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport (REFGUID, LARGE_INTEGER*) override { return DXGI_ERROR_UNSUPPORTED; }
};

struct FailingFactory final : Lasting<IDXGIFactory>
{
    HRESULT STDMETHODCALLTYPE EnumAdapters (UINT index, IDXGIAdapter** adapter) override
    {
        static FailingAdapter onlyAdapter;
        *adapter = nullptr;
        if (std::strcmp (failure(), "adapters") == 0)
            return E_FAIL;
        if (index > 0)
            return DXGI_ERROR_NOT_FOUND;
        *adapter = &onlyAdapter;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation (HWND, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation (HWND* window) override
    {
        *window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChain (IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain** chain) override
    {
        *chain = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter (HMODULE, IDXGIAdapter** adapter) override
    {
        *adapter = nullptr;
        return E_NOTIMPL;
    }
};
} // namespace

extern "C" __declspec (dllexport) HRESULT WINAPI CreateDXGIFactory (REFIID, void** factory)
{
    static FailingFactory theFactory;
    *factory = nullptr;
    if (std::strcmp (failure(), "factory") == 0)
        return E_FAIL;
    *factory = &theFactory;
    return S_OK;
}
