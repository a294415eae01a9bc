// The mail client's object model as an add-in sees it: the add-in host interface, the
// application with its events, mail items and their attachments. Identity is that of the
// IUnknown an object answers; indexes of attachments are 1-based, as the client counts them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/com_results.h"
#include "trimora/unknown.h"

using DISPID = int32_t;

// The add-in host interface every add-in implements.
inline constexpr IID IID_IExtensibility = {
    0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
// The application's event interface.
inline constexpr IID IID_IApplicationEvents = {
    0x0006304E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMailItem = {0x00063034, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMailApplication = {
    0x69F3795A, 0x4173, 0x4C40, {0xBC, 0x59, 0x8F, 0xCA, 0xE5, 0x3E, 0xE2, 0x5B}};
inline constexpr IID IID_IAttachments = {0x100A3086, 0xEDCC, 0x4A0D, {0xA7, 0x15, 0xAF, 0x3F, 0x34, 0x1A, 0xD9, 0xB2}};
inline constexpr IID IID_IAttachment = {0xDD4D3F76, 0x2D46, 0x42FF, {0xBA, 0x4D, 0x8A, 0x5D, 0x52, 0xB1, 0x85, 0xD1}};
inline constexpr IID IID_IScriptedSend = {0x8B9C0D47, 0xFE08, 0x4BE2, {0xAA, 0x90, 0x83, 0xA9, 0xB4, 0xDA, 0xA7, 0x88}};

// Events of IApplicationEvents, by dispatch identifier.
inline constexpr DISPID DispidItemSend = 0xF002;
inline constexpr DISPID DispidNewMail = 0xF003;
inline constexpr DISPID DispidReminder = 0xF004;
inline constexpr DISPID DispidOptionsPagesAdd = 0xF005;
inline constexpr DISPID DispidStartup = 0xF006;
inline constexpr DISPID DispidQuit = 0xF007;

enum class ConnectMode : int32_t { AfterStartup = 0, Startup = 1, External = 2, CommandLine = 3 };
enum class DisconnectMode : int32_t { HostShutdown = 0, UserClosed = 1 };

struct IExtensibility : IUnknown {
    static constexpr const IID& kIid = IID_IExtensibility;
    virtual HRESULT OnConnection(IUnknown* application, ConnectMode mode, IUnknown* addInInstance) = 0;
    virtual HRESULT OnDisconnection(DisconnectMode mode) = 0;
    virtual HRESULT OnAddInsUpdate() = 0;
    virtual HRESULT OnStartupComplete() = 0;
    virtual HRESULT OnBeginShutdown() = 0;

protected:
    ~IExtensibility() = default;
};

// The arguments of one event; only ItemSend has any.
struct EventArguments {
    IUnknown* item = nullptr;  // ItemSend: the item being sent
    bool* cancel = nullptr;  // ItemSend: set to true to stop the send
};

// An event sink, called by dispatch identifier as a dispinterface is. A sink answers
// DISP_E_MEMBERNOTFOUND for events it does not handle.
struct IApplicationEvents : IUnknown {
    static constexpr const IID& kIid = IID_IApplicationEvents;
    virtual HRESULT Invoke(DISPID event, const EventArguments& arguments) = 0;

protected:
    ~IApplicationEvents() = default;
};

struct IMailApplication : IUnknown {
    static constexpr const IID& kIid = IID_IMailApplication;
    // The application's connection point for IApplicationEvents; the cookie is never 0.
    virtual HRESULT Advise(IApplicationEvents* sink, uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie it did not hand out.
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
    // The host's active top-level window (a wxWindow* in a wx host), or null.
    virtual void* ActiveWindow() = 0;

protected:
    ~IMailApplication() = default;
};

// Offered by an application that answers the add-in's dialogs itself (scripts and tests):
// 1 send, 2 cancel, 7 send unchanged; 0 shows the dialog.
struct IScriptedSend : IUnknown {
    static constexpr const IID& kIid = IID_IScriptedSend;
    virtual int32_t DialogAnswer() = 0;

protected:
    ~IScriptedSend() = default;
};

struct IAttachment : IUnknown {
    static constexpr const IID& kIid = IID_IAttachment;
    virtual HRESULT GetSize(int32_t* size) = 0;  // the client's own measure of the attachment
    virtual HRESULT GetFileName(std::u16string* name) = 0;
    virtual HRESULT GetDisplayName(std::u16string* name) = 0;
    virtual HRESULT GetPosition(int32_t* position) = 0;
    virtual HRESULT SaveAsFile(const char16_t* path) = 0;

protected:
    ~IAttachment() = default;
};

inline constexpr int32_t AttachByValue = 1;

struct IAttachments : IUnknown {
    static constexpr const IID& kIid = IID_IAttachments;
    virtual HRESULT GetCount(int32_t* count) = 0;
    // DISP_E_BADINDEX outside 1..count.
    virtual HRESULT Item(int32_t index, IAttachment** out) = 0;
    virtual HRESULT Remove(int32_t index) = 0;
    // Attaches a copy of the file at source (read at once), placed before the attachment at
    // `position` (1-based; past the end appends).
    virtual HRESULT Add(const char16_t* source, int32_t type, int32_t position, const char16_t* displayName,
                        IAttachment** out) = 0;

protected:
    ~IAttachments() = default;
};

struct IMailItem : IUnknown {
    static constexpr const IID& kIid = IID_IMailItem;
    virtual HRESULT GetAttachments(IAttachments** out) = 0;

protected:
    ~IMailItem() = default;
};
