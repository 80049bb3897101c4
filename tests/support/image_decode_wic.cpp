// image_decode_wic.cpp - image_decode.h by the Windows Imaging Component:
// the file's first frame converted to 32-bit BGRA, whatever its own format.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <vector>

#include "image_decode.h"

namespace kittest {

namespace {

// Decodes through a chain of COM objects, from factory to decoder to first frame to converter,
// where a step runs only while hr is a success, so the first failure reaches the one check at the
// end. Ref releases the reference it was handed and adds none when copied, so it must not be
// copied. decode_image declares its Refs after its COM guard, which makes them release before
// CoUninitialize.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr) p->Release();
    }
    T* operator->() const { return p; }
};

std::string error(const char* what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(what) + " (error " + code + ")";
}

}  // namespace

std::string image_decoder_missing() { return ""; }

bool decode_image(const std::string& path, std::string& rgb, int& width, int& height, std::string& why) {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    struct Leave {
        HRESULT hr;
        ~Leave() {
            if (SUCCEEDED(hr)) ::CoUninitialize();
        }
    } leave{com};
    // RPC_E_CHANGED_MODE means the thread is already in a single-threaded apartment; decoding goes
    // on there, and Leave skips CoUninitialize because the failed call has nothing to balance.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        why = error("COM cannot be started", com);
        return false;
    }
    std::wstring wide(path.size() + 1, L'\0');
    // The length -1 makes the count include the ending null: "a.png" gives 6, and pop_back leaves
    // 5. UTF-16 needs no more units than UTF-8 has bytes, so the buffer suffices.
    wide.resize(std::size_t(::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), int(wide.size()))));
    if (!wide.empty()) wide.pop_back();

    Ref<IWICImagingFactory> factory;
    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    Ref<IWICFormatConverter> converter;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory.p));
    if (SUCCEEDED(hr))
        hr = factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &decoder.p);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame.p);
    UINT w = 0, h = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&w, &h);
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter.p);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    std::vector<BYTE> bgra(std::size_t(w) * h * 4);
    if (SUCCEEDED(hr)) hr = converter->CopyPixels(nullptr, w * 4, UINT(bgra.size()), bgra.data());
    if (FAILED(hr) || w == 0 || h == 0) {
        why = error(("WIC cannot read " + path).c_str(), hr);
        return false;
    }
    width = int(w);
    height = int(h);
    rgb.resize(std::size_t(w) * h * 3);
    // Swaps blue and red and drops alpha: pixel 1 takes its red, rgb[3], from bgra[6].
    for (std::size_t k = 0, n = std::size_t(w) * h; k < n; ++k) {
        rgb[3 * k] = char(bgra[4 * k + 2]);
        rgb[3 * k + 1] = char(bgra[4 * k + 1]);
        rgb[3 * k + 2] = char(bgra[4 * k]);
    }
    return true;
}

void in_single_threaded_apartment(const std::function<void()>& f) {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    f();
    // S_FALSE, for a thread already initialised this way, counts as success and needs its
    // CoUninitialize too.
    if (SUCCEEDED(hr)) ::CoUninitialize();
}

}  // namespace kittest
