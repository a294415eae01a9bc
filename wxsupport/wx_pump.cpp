#include "app/wx/wx_pump.h"

#include <wx/app.h>
#include <wx/evtloop.h>

namespace trimora_app {

void WxMessagePump::Pump()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop)
        return;
    loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
}

}  // namespace trimora_app
