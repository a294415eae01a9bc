// The desktop program PdfTrimora.
#include "app/wx/program.h"

wxIMPLEMENT_APP(trimora_app::Program);
