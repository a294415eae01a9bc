// Result codes of object creation, connection points and dispatch, beside the engine's own.
#pragma once

#include "trimora/result_codes.h"

// The top bit of each value here marks a failure, which is what SUCCEEDED tests.
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111);
// Also the answer of InprocServerPath when the stored path is empty or not text.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
// Writer gives this one code for any failed step, without the RegResult behind it.
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeResult(0x80040151);
// For read failures other than a missing or unreadable value.
inline constexpr HRESULT REGDB_E_READREGDB = MakeResult(0x80040150);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeResult(0x800401F3);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeResult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeResult(0x80040201);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003);
inline constexpr HRESULT DISP_E_BADINDEX = MakeResult(0x8002000B);
