#include <gtest/gtest.h>

#include <cstdlib>

#include "OleDateTime.h"

TEST(OleDateTimeTest, KnownDatesAndFields) {
    EXPECT_DOUBLE_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).m_dt, 0.0);
    EXPECT_DOUBLE_EQ(COleDateTime(1900, 1, 1, 12, 0, 0).m_dt, 2.5);
    COleDateTime d(2021, 3, 5, 14, 7, 9);
    EXPECT_EQ(d.GetYear(), 2021);
    EXPECT_EQ(d.GetSecond(), 9);
    EXPECT_EQ(d.Format(u"%m/%d/%Y %H:%M %S"), CString(u"03/05/2021 14:07 09"));
    EXPECT_EQ(d.Format(u"%a %m/%d/%Y %I:%M %p"), CString(u"Fri 03/05/2021 02:07 PM"));
    EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
    EXPECT_EQ(COleDateTime(-1.25).GetDay(), 29);
}

TEST(OleDateTimeTest, InvalidValues) {
    EXPECT_EQ(COleDateTime(2021, 13, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(1e12).GetYear(), -1);
    EXPECT_EQ(COleDateTime(1e12).Format(u"%Y"), CString());
}

TEST(OleDateTimeTest, FileTimeIsConvertedToLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2019-03-05 07:22:17 UTC
    uint64_t ft = (1551770537ULL * 10000000ULL) + 116444736000000000ULL;
    COleDateTime d = COleDateTime::FromFileTime(ft);
    EXPECT_EQ(d.Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2019-03-05 07:22:17"));
    EXPECT_EQ(d.ToFileTime(), ft);
}
