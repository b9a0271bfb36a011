#include "OleDateTime.h"

#include <cmath>

namespace {
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochAsDate = 25569.0;
constexpr int64_t kFileTimeUnixOffset = 116444736000000000LL;  // 100 ns units from 1601 to 1970
// The range automation dates cover: years 100 to 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999;

// Splits an automation date into its calendar fields without time zones: the value already is
// local time.
bool SplitDate(DATE value, std::tm& out) {
    if (!std::isfinite(value) || value < kMinDate || value > kMaxDate) return false;
    // Negative dates count the fraction away from zero ("-1.25" is 29 Dec 1899, 06:00).
    double days = std::floor(value);
    double fraction = std::fabs(value - (value < 0 ? std::ceil(value) : days));
    if (value < 0) days = std::ceil(value);
    int64_t seconds = int64_t(std::llround(fraction * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        days += value < 0 ? -1 : 1;
    }
    time_t t = time_t((int64_t(days) - int64_t(kUnixEpochAsDate)) * 86400 + seconds);
    return gmtime_r(&t, &out) != nullptr;
}

DATE JoinDate(const std::tm& tm) {
    std::tm copy = tm;
    time_t t = timegm(&copy);
    int64_t secs = int64_t(t);
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    double dayNumber = double(days) + kUnixEpochAsDate;
    double fraction = double(rest) / 86400.0;
    return dayNumber >= 0 ? dayNumber + fraction : dayNumber - fraction;
}
}  // namespace

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
              hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
    m_dt = ok ? JoinDate(tm) : 0;
    m_status = ok ? valid : invalid;
}

COleDateTime COleDateTime::GetCurrentTime() {
    time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return COleDateTime(JoinDate(local));
}

COleDateTime COleDateTime::FromFileTime(uint64_t filetime) {
    time_t t = time_t((int64_t(filetime) - kFileTimeUnixOffset) / 10000000);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        COleDateTime bad;
        bad.m_status = invalid;
        return bad;
    }
    return COleDateTime(JoinDate(local));
}

uint64_t COleDateTime::ToFileTime() const {
    std::tm tm{};
    if (!GetAsTm(tm)) return 0;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    return uint64_t(int64_t(t) * 10000000 + kFileTimeUnixOffset);
}

bool COleDateTime::GetAsTm(std::tm& out) const { return m_status == valid && SplitDate(m_dt, out); }

int COleDateTime::GetYear() const { std::tm t{}; return GetAsTm(t) ? t.tm_year + 1900 : -1; }
int COleDateTime::GetMonth() const { std::tm t{}; return GetAsTm(t) ? t.tm_mon + 1 : -1; }
int COleDateTime::GetDay() const { std::tm t{}; return GetAsTm(t) ? t.tm_mday : -1; }
int COleDateTime::GetHour() const { std::tm t{}; return GetAsTm(t) ? t.tm_hour : -1; }
int COleDateTime::GetMinute() const { std::tm t{}; return GetAsTm(t) ? t.tm_min : -1; }
int COleDateTime::GetSecond() const { std::tm t{}; return GetAsTm(t) ? t.tm_sec : -1; }

CString COleDateTime::Format(const CString& format) const {
    std::tm tm{};
    if (!GetAsTm(tm)) return CString();
    char buffer[512];
    // Day and month names come from the C locale, as the English texts the program shows.
    size_t n = strftime(buffer, sizeof buffer, format.ToUtf8().c_str(), &tm);
    return CString(std::string(buffer, n));
}
