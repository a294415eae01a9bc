// Writing and reading the key=value text form through ITrimoraSerializable, in either form.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "trimora/com_ptr.h"
#include "trimora/serializable.h"

namespace texttest {

// A text of the form: UTF-16 units for the wide form, bytes (one per unit) for the narrow one,
// so that both forms compare alike.
struct FormText {
    DWORD form = TextSerializeWide;
    std::u16string units;

    const void* Data() const
    {
        return form == TextSerializeWide ? static_cast<const void*>(units.data()) : bytes.data();
    }
    int32_t Length() const { return static_cast<int32_t>(units.size()); }

    std::string bytes;  // the narrow form's bytes
};

inline FormText MakeText(DWORD form, std::u16string_view units)
{
    FormText text{form, std::u16string(units), {}};
    if (form == TextSerializeNarrow)
        for (const char16_t unit : units)
            text.bytes.push_back(static_cast<char>(unit));
    return text;
}

// A narrow text given as UTF-8 bytes.
inline FormText NarrowText(std::string_view bytes)
{
    FormText text{TextSerializeNarrow, {}, std::string(bytes)};
    for (const char byte : bytes)
        text.units.push_back(static_cast<unsigned char>(byte));
    return text;
}

inline ComPtr<ITrimoraSerializable> TextFormOf(IUnknown* object)
{
    ComPtr<ITrimoraSerializable> text;
    EXPECT_EQ(object->QueryInterface(IID_ITrimoraSerializable, text.PutVoid()), S_OK);
    return text;
}

inline FormText Write(IUnknown* object, DWORD form)
{
    ComPtr<IMemoryData> data;
    EXPECT_EQ(TextFormOf(object)->Serialize(data.Put(), form), S_OK);
    if (!data)
        return {form, {}, {}};
    const auto* bytes = static_cast<const unsigned char*>(data->GetConstData());
    const UINT size = data->GetSize();
    if (form == TextSerializeNarrow)
        return NarrowText(std::string_view(reinterpret_cast<const char*>(bytes), size));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), bytes, units.size() * 2);
    return {form, units, {}};
}

// A new object of prototype's class read from text.
template <class I>
ComPtr<I> Read(IUnknown* prototype, const FormText& text)
{
    ComPtr<IUnknown> object;
    EXPECT_EQ(TextFormOf(prototype)->CreateFromSerialized(object.Put(), text.Data(), text.Length(), text.form), S_OK);
    ComPtr<I> typed;
    if (object) {
        EXPECT_EQ(object->QueryInterface(IidOf<I>(), typed.PutVoid()), S_OK);
    }
    return typed;
}

template <class I>
ComPtr<I> RoundTrip(I* object, DWORD form)
{
    return Read<I>(object, Write(object, form));
}

inline constexpr DWORD kForms[] = {TextSerializeWide, TextSerializeNarrow};

inline const char* FormName(DWORD form) { return form == TextSerializeWide ? "wide" : "narrow"; }

}  // namespace texttest
