// ITrimoraSerializable for a class that names its keys once: Derived provides
//   static constexpr std::string_view kTextPrefix;       "TrimoraParam", ...
//   static constexpr bool kCutsAtBracketLine;            the text ends before a line "[..."
//   HRESULT WriteText(KeyValueWriter&, DWORD flags);     flags to hand to held objects
//   HRESULT ReadText(const KeyValueReader&);
//   static ComPtr<IUnknown> NewForText();                the object CreateFromSerialized fills,
//                                                        as its class interface
#pragma once

#include <cstring>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/settings/text/key_value_text.h"
#include "trimora/com_ptr.h"

template <class Derived>
class CTextSerializable : public ITrimoraSerializable {
public:
    HRESULT Serialize(IMemoryData** out, DWORD flags) override
    {
        if (out)
            *out = nullptr;
        return GuardedCall([&] {
            KeyValueWriter writer(TextFormOf(flags), Derived::kTextPrefix);
            if (const HRESULT hr = Self().WriteText(writer, HandedDownFlags(flags)); FAILED(hr))
                return hr;
            return writer.Finish(out);
        });
    }

    HRESULT Deserialize(const void* text, int32_t length, DWORD flags) override
    {
        return GuardedCall([&] {
            KeyValueReader reader;
            const HRESULT hr =
                reader.Open(TextFormOf(flags), text, length, Derived::kTextPrefix, Derived::kCutsAtBracketLine);
            return FAILED(hr) ? hr : Self().ReadText(reader);
        });
    }

    HRESULT CreateFromSerialized(IUnknown** out, const void* text, int32_t length, DWORD flags) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        return GuardedCall([&] {
            ComPtr<IUnknown> object = Derived::NewForText();
            ComPtr<ITrimoraSerializable> serializable;
            if (!object || FAILED(object->QueryInterface(IID_ITrimoraSerializable, serializable.PutVoid())))
                return E_OUTOFMEMORY;
            if (const HRESULT hr = serializable->Deserialize(text, length, flags); FAILED(hr))
                return hr;
            *out = object.Detach();
            return S_OK;
        });
    }

    // Reads the text a buffer holds, up to its first zero character or the buffer's end.
    virtual HRESULT DeserializeFromData(IMemoryData* data, DWORD flags)
    {
        if (!data)
            return E_INVALIDARG;
        const size_t unit = TextFormOf(flags) == TextForm::Wide ? 2 : 1;
        const auto* bytes = static_cast<const unsigned char*>(data->GetConstData());
        const size_t units = bytes ? data->GetSize() / unit : 0;
        size_t length = 0;
        for (const unsigned char zero[2] = {0, 0}; length < units; ++length)
            if (std::memcmp(bytes + length * unit, zero, unit) == 0)
                break;
        if (length > static_cast<size_t>(INT32_MAX))
            return E_INVALIDARG;
        return Deserialize(bytes, static_cast<int32_t>(length), flags);
    }

protected:
    ~CTextSerializable() = default;

private:
    Derived& Self() noexcept { return static_cast<Derived&>(*this); }
};
