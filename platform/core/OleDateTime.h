// Automation dates (days since 30 December 1899 in local time, the fraction being the time of day)
// and their conversion to and from calendar time.
#pragma once
#include <cstdint>
#include <ctime>

#include "CString.h"
#include "WinTypes.h"

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE value) : m_dt(value), m_status(valid) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    static COleDateTime GetCurrentTime();
    // A FILETIME (100 ns units since 1601-01-01 UTC) as local automation time.
    static COleDateTime FromFileTime(uint64_t filetime);
    uint64_t ToFileTime() const;  // local automation time back to UTC FILETIME

    DateTimeStatus GetStatus() const { return m_status; }
    DATE Value() const { return m_dt; }
    operator DATE() const { return m_dt; }

    // Calendar fields, -1 when the value cannot be converted.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    bool GetAsTm(std::tm& out) const;

    // strftime directives (%a %d %H %I %M %m %p %S %Y ...); "" for an invalid value.
    CString Format(const CString& format) const;

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};
