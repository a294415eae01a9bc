// The program's settings file: its two switches and the application queue (settings and the
// items still to do), read at start and written when the program closes.
#pragma once

#include <string>

#include "app/core/app_context.h"

namespace trimora_app {

// Where the file lives: the engine environment's settings folder and "TrimoraSettings.xml",
// as file-system bytes. Empty when the environment gives no path.
std::string DefaultSettingsFilePath();
// The mail add-in's settings file beside it ("TrimoraSettingsForMail.xml"), likewise.
std::string MailSettingsFilePath();

struct SettingsLoadResult {
    HRESULT result = E_FAIL;
    // The file asks for automatic processing; the caller starts the queue once its view listens.
    bool startQueue = false;
};

// Reads path into the context's queue and switches as the engine reads settings files (size cap
// before parsing, no DTD). On failure the defaults stay and the switches are left as they were.
// The queue is never started here.
SettingsLoadResult LoadSettings(AppContext& context, const std::string& path);

// Writes the switches and the queue (ready and failed items, and items still processing or
// stopping as ready) through the engine's atomic replacement of a file (a synced temporary beside
// path renamed over it); the folder is made when missing.
// Any failure leaves the previous file as it was; error (when given) receives the errno of a
// failed file operation, 0 otherwise. A document larger than the engine reads is not written.
HRESULT SaveSettings(const AppContext& context, const std::string& path, int* error = nullptr);

}  // namespace trimora_app
