// The pump of the engine's waits on the UI thread: while a queue stops, the program keeps
// handling posted events and repaints, but not the user's input.
#pragma once

#include "trimora/program_support.h"

namespace wxsupport {

class WxMessagePump final : public trimora::IMessagePump {
public:
    void Pump() override;
};

// Registers a pump for the calling thread for its lifetime.
class ScopedMessagePump {
public:
    ScopedMessagePump() { trimora::SetThreadMessagePump(&m_pump); }
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;
    ~ScopedMessagePump() { trimora::SetThreadMessagePump(nullptr); }

private:
    WxMessagePump m_pump;
};

}  // namespace wxsupport
