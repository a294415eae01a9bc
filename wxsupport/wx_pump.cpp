/*
 * Dispatches the active event loop's pending events except user input; without a loop, does
 * nothing.
 */
#include "wxsupport/wx_pump.h"

#include <wx/app.h>
#include <wx/evtloop.h>

namespace wxsupport {

void WxMessagePump::Pump()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop)
        return;
    loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
}

}  // namespace wxsupport
