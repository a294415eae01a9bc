// The DOS date and time of zip entries, and their meaning as local time.
#pragma once

#include <cstdint>

struct DosDateTime {
    uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
    uint16_t date = 0x0021;  // (year - 1980) << 9 | month << 5 | day
    bool operator==(const DosDateTime&) const = default;
};

// 1 January 1980 00:00, the earliest the fields hold.
inline constexpr DosDateTime kDosEpoch{};

// unixSeconds as local time in DOS form: odd seconds round down to even, and times outside
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58 (local) are clamped to those ends.
DosDateTime DosDateTimeOfUnixTime(int64_t unixSeconds) noexcept;

// The fields read as local time, daylight saving as the zone had it then. Fields no calendar
// has (month 0 or above 12, day 0 or past the month's end, hour above 23, minute above 59,
// seconds above 58) give 1 January 1980 00:00 local.
int64_t UnixTimeOfDosDateTime(DosDateTime value) noexcept;
