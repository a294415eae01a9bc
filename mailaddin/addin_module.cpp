// The module's entry points: the in-process server the mail client loads. Each forwards to
// the add-in's own code; no exception leaves them.
#include "mailaddin/connect.h"
#include "mailaddin/dialog_runner.h"
#include "mailaddin/module_entry.h"

namespace {

std::unique_ptr<trimora_mail::IDialogRunner> DialogRunnerFor(IUnknown* application)
{
    return trimora_mail::ChooseDialogRunner(application);
}

HRESULT CreateAddin(REFIID iid, void** out) { return trimora_mail::CreateConnect(&DialogRunnerFor, iid, out); }

}  // namespace

#define TRIMORA_ADDIN_EXPORT extern "C" __attribute__((visibility("default")))

TRIMORA_ADDIN_EXPORT HRESULT DllCanUnloadNow() noexcept { return trimora_mail::CanUnloadAddin(); }

TRIMORA_ADDIN_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept
{
    return trimora_mail::GetAddinClassObject(clsid, iid, out, &CreateAddin);
}

TRIMORA_ADDIN_EXPORT HRESULT DllRegisterServer() noexcept { return trimora_mail::RegisterAddinServer(); }

TRIMORA_ADDIN_EXPORT HRESULT DllUnregisterServer() noexcept { return trimora_mail::UnregisterAddinServer(); }
