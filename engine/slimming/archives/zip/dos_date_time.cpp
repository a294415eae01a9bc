/*
 * Converts between Unix seconds and packed DOS fields, in both directions by way of a broken-down
 * local time, so results depend on the process's time zone. Input outside the DOS range is
 * replaced by a valid date rather than reported.
 */
#include "engine/slimming/archives/zip/dos_date_time.h"

#include <ctime>

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr DosDateTime kDosLatest{static_cast<uint16_t>(23 << 11 | 59 << 5 | 29),
                                 static_cast<uint16_t>((kLastYear - kFirstYear) << 9 | 12 << 5 | 31)};

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) noexcept
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The fields as a broken-down local time; false for fields no calendar has.
bool CalendarOf(DosDateTime value, std::tm& tm) noexcept
{
    const int year = kFirstYear + (value.date >> 9);
    const int month = (value.date >> 5) & 0x0F;
    const int day = value.date & 0x1F;
    const int hour = value.time >> 11;
    const int minute = (value.time >> 5) & 0x3F;
    const int second = (value.time & 0x1F) * 2;
    // The month is tested before DaysInMonth uses it as an index. The bit fields can hold more
    // than a clock does: five bits of seconds reach 31 * 2 = 62.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 58)
        return false;
    tm = std::tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving applied on that date.
    tm.tm_isdst = -1;
    return true;
}

}  // namespace

DosDateTime DosDateTimeOfUnixTime(int64_t unixSeconds) noexcept
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // The conversion fails when the year does not fit an int, so the sign alone tells which end to
    // clamp to.
    if (!localtime_r(&time, &local))
        return unixSeconds < 0 ? kDosEpoch : kDosLatest;
    const int year = local.tm_year + 1900;
    if (year < kFirstYear)
        return kDosEpoch;
    if (year > kLastYear)
        return kDosLatest;
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    DosDateTime dos;
    dos.date = static_cast<uint16_t>((year - kFirstYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    dos.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | second / 2);
    return dos;
}

int64_t UnixTimeOfDosDateTime(DosDateTime value) noexcept
{
    std::tm local{};
    // For bad fields the second call fills local with the epoch, which mktime then converts.
    if (!CalendarOf(value, local) && !CalendarOf(kDosEpoch, local))
        return 0;
    return static_cast<int64_t>(std::mktime(&local));
}
