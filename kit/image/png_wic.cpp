// png_wic.cpp - the PNG encoder of the chart on Windows, over the Windows
// Imaging Component (WIC), the system's own image codecs: Windows has no zlib
// of its own to build on. The image is the one png_rows.h describes, as on
// Linux: indexed with the fewest bits that hold the rectangle's colours, or
// 24-bit colour beyond 256 of them.
//
// COM, which WIC runs on, is opened at run time (ole32.dll) on the first PNG a
// process writes, as Linux opens libspng: the dialogue and a BMP-only batch
// never load it, and the program's import list stays Windows' core libraries.
// Each call joins the calling thread to the process's multithreaded apartment
// and leaves it again, so any thread may encode, several at once (a batch's
// workers do), and no thread is left changed; a thread already in a
// single-threaded apartment encodes in that one. Every WIC object belongs to
// its call alone. windowscodecs.dll is kept loaded once opened, so that the
// apartment's end does not unload it between two charts.
//
// The encoder writes into a stream in memory of our own (it may seek back to
// fill in a length), then the file's bytes go to the sink in one write. WIC
// has no choice of zlib strategy: indexed rows are written unfiltered, as on
// Linux, and compressed as WIC compresses.
#include "png.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "png_rows.h"

namespace kit::detail {

namespace {

// The three functions of COM the encoder calls, from ole32.dll, opened once
// per process (a thread-safe static) and never closed; nullptr when it or a
// function cannot be found.
struct Com {
    decltype(&::CoInitializeEx) initialize = nullptr;
    decltype(&::CoUninitialize) uninitialize = nullptr;
    decltype(&::CoCreateInstance) create_instance = nullptr;
};

template <typename F>
bool symbol(HMODULE lib, const char* name, F& f) {
    const FARPROC p = ::GetProcAddress(lib, name);
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
    return f != nullptr;
}

const Com* com() {
    static const Com* const loaded = []() -> const Com* {
        static Com f;
        HMODULE ole = ::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (ole == nullptr) return nullptr;
        // Held for the process's life: see the top of this file.
        (void)::LoadLibraryExW(L"windowscodecs.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const bool ok = symbol(ole, "CoInitializeEx", f.initialize) && symbol(ole, "CoUninitialize", f.uninitialize) &&
                        symbol(ole, "CoCreateInstance", f.create_instance);
        return ok ? &f : nullptr;
    }();
    return loaded;
}

// The calling thread in a COM apartment for the life of the object: the
// multithreaded one, joined here and left at the end, or the single-threaded
// one the thread is already in (left to its owner).
class Apartment {
public:
    explicit Apartment(const Com& f) : f_(f) {
        result_ = f.initialize(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    }
    ~Apartment() {
        if (SUCCEEDED(result_)) f_.uninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    bool entered() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    const Com& f_;
    HRESULT result_;
};

// Releases a COM object when it goes.
template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() {
        if (p_ != nullptr) p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// A stream over a growing buffer: what the encoder writes, where it writes
// it. Lives on the caller's stack; the count of references is kept honest,
// but the object is never deleted through it.
class MemoryStream final : public IStream {
public:
    std::vector<std::uint8_t> bytes;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG n, ULONG* done) override {
        const std::uint64_t have = pos_ < bytes.size() ? bytes.size() - pos_ : 0;
        const ULONG k = ULONG(std::min<std::uint64_t>(n, have));
        if (k > 0) std::memcpy(data, bytes.data() + pos_, k);
        pos_ += k;
        if (done != nullptr) *done = k;
        return k == n ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG n, ULONG* done) override {
        if (done != nullptr) *done = 0;
        try {
            if (pos_ + n > bytes.size()) bytes.resize(std::size_t(pos_ + n));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        if (n > 0) std::memcpy(bytes.data() + pos_, data, n);
        pos_ += n;
        if (done != nullptr) *done = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
        std::int64_t base = 0;
        switch (origin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR: base = std::int64_t(pos_); break;
            case STREAM_SEEK_END: base = std::int64_t(bytes.size()); break;
            default: return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        pos_ = std::uint64_t(to);
        if (now != nullptr) now->QuadPart = pos_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        try {
            bytes.resize(std::size_t(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* s, DWORD) override {
        if (s == nullptr) return STG_E_INVALIDPOINTER;
        *s = STATSTG{};
        s->type = STGTY_STREAM;
        s->cbSize.QuadPart = bytes.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 1;
    std::uint64_t pos_ = 0;
};

// "what failed (error 0x88982F45)", with the system's text of the error
// when it has one.
std::string failure(const char* what, HRESULT hr) {
    char code[32];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text;
    char* buf = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, DWORD(hr), 0, reinterpret_cast<char*>(&buf), 0, nullptr);
    if (n > 0 && buf != nullptr) {
        text.assign(buf, n);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '.'))
            text.pop_back();
    }
    if (buf != nullptr) ::LocalFree(buf);
    return std::string("the PNG encoder of Windows failed: ") + what + " (error " + code +
           (text.empty() ? "" : ": " + text) + ")";
}

const GUID& indexed_format(unsigned depth) {
    switch (depth) {
        case 1: return GUID_WICPixelFormat1bppIndexed;
        case 2: return GUID_WICPixelFormat2bppIndexed;
        case 4: return GUID_WICPixelFormat4bppIndexed;
        default: return GUID_WICPixelFormat8bppIndexed;
    }
}

// Rows handed to the encoder at a time: a few hundred kilobytes of RGB at
// most, and few calls.
constexpr std::int64_t kBandRows = 64;

}  // namespace

bool encode_png(ByteSink& out, const Canvas& c, const Rect& r, std::string& reason, PngBuffers&) {
    if (!PngRows::fits(r, reason)) return false;
    PngRows rows(c, r);
    const bool indexed = rows.indexed();

    const Com* const f = com();
    if (f == nullptr) {
        reason = "COM (ole32.dll), which the PNG encoder of Windows needs, cannot be loaded";
        return false;
    }
    Apartment apartment(*f);
    if (!apartment.entered()) {
        reason = failure("COM could not be started on this thread", apartment.result());
        return false;
    }
    MemoryStream stream;
    {
        // Released, the encoder first, before the stream is read.
        Ref<IWICImagingFactory> factory;
        Ref<IWICBitmapEncoder> encoder;
        Ref<IWICBitmapFrameEncode> frame;
        Ref<IPropertyBag2> options;
        Ref<IWICPalette> palette;
        HRESULT hr = f->create_instance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, factory.put_void());
        if (FAILED(hr)) {
            reason = failure("the imaging factory could not be made", hr);
            return false;
        }
        const char* step = "the encoder could not be made";
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
        if (SUCCEEDED(hr)) {
            step = "the encoder could not be started";
            hr = encoder->Initialize(&stream, WICBitmapEncoderNoCache);
        }
        if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.put(), options.put());
        if (SUCCEEDED(hr) && indexed && options.get() != nullptr) {
            // Filters help photographs, not palettes (png.h). An encoder
            // without the option writes its own choice: only the size differs.
            PROPBAG2 option{};
            option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
            VARIANT value{};
            value.vt = VT_UI1;
            value.bVal = WICPngFilterNone;
            (void)options->Write(1, &option, &value);
        }
        if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
        if (SUCCEEDED(hr)) hr = frame->SetSize(rows.width(), rows.height());
        if (SUCCEEDED(hr)) {
            step = "the pixel format was refused";
            WICPixelFormatGUID format = indexed ? indexed_format(rows.depth()) : GUID_WICPixelFormat24bppBGR;
            const WICPixelFormatGUID asked = format;
            hr = frame->SetPixelFormat(&format);
            if (SUCCEEDED(hr) && !IsEqualGUID(format, asked)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        }
        if (SUCCEEDED(hr) && indexed) {
            step = "the palette was refused";
            std::vector<WICColor> colours;
            for (const std::uint32_t bgr : rows.palette())  // 0x00BBGGRR to 0xAARRGGBB
                colours.push_back(0xFF000000u | (bgr & 0xFFu) << 16 | (bgr & 0xFF00u) | (bgr >> 16 & 0xFFu));
            hr = factory->CreatePalette(palette.put());
            if (SUCCEEDED(hr)) hr = palette->InitializeCustom(colours.data(), UINT(colours.size()));
            if (SUCCEEDED(hr)) hr = frame->SetPalette(palette.get());
        }
        if (SUCCEEDED(hr)) {
            // Bands of rows in the file's layout; WIC takes colour as B, G, R.
            step = "the pixels were refused";
            const std::size_t stride = rows.row_bytes();
            std::vector<std::uint8_t> band(stride * std::size_t(std::min<std::int64_t>(kBandRows, rows.height())));
            for (std::int64_t y = r.y1; y <= r.y2 && SUCCEEDED(hr);) {
                const std::int64_t n = std::min(kBandRows, r.y2 - y + 1);
                for (std::int64_t k = 0; k < n; ++k) {
                    std::uint8_t* row = band.data() + std::size_t(k) * stride;
                    rows.row(y + k, row);
                    if (!indexed)
                        for (std::size_t x = 0; x < stride; x += 3) std::swap(row[x], row[x + 2]);
                }
                hr = frame->WritePixels(UINT(n), UINT(stride), UINT(stride * std::size_t(n)), band.data());
                y += n;
            }
        }
        if (SUCCEEDED(hr)) {
            step = "the image could not be finished";
            hr = frame->Commit();
        }
        if (SUCCEEDED(hr)) hr = encoder->Commit();
        if (FAILED(hr)) {
            reason = failure(step, hr);
            return false;
        }
    }
    if (!out.write(stream.bytes.data(), stream.bytes.size())) {
        reason = "the data could not be written";
        return false;
    }
    return true;
}

}  // namespace kit::detail
