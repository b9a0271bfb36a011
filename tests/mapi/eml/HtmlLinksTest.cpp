#include <gtest/gtest.h>

#include "CidReferences.h"
#include "HtmlCharset.h"

namespace mapi::eml {
namespace {

TEST(CidReferences, FindsEveryFormOfReference) {
    EXPECT_EQ(CidReferences("<img src=\"cid:Image001.png@01D9\"><img src='CID:a%20b'>"
                            "<td background=cid:%3Cx%3E><div style=\"url(cid:last)\">cid:"),
              (std::set<std::string>{"image001.png@01d9", "a%20b", "x", "last"}));
}

TEST(BareMsgId, StripsBracketsAndEncodesWhatHeadersCannotHold) {
    EXPECT_EQ(BareMsgId(" <abc@def> "), "abc@def");
    EXPECT_EQ(BareMsgId("a b\xC3\xA9"), "a%20b%C3%A9");
    EXPECT_EQ(BareMsgId("<>"), "");
}

struct CharsetCase {
    std::string html, expected;
};

TEST(DeclareUtf8Charset, RewritesTheDeclarationsInTheHead) {
    const CharsetCase cases[] = {
        {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"},
        {"<HEAD><META CHARSET = 'iso-8859-1'><meta name=x></HEAD>", "<HEAD><META CHARSET = 'utf-8'><meta name=x></HEAD>"},
        {"<head></head><body><meta charset=koi8-r></body>", "<head></head><body><meta charset=koi8-r></body>"},
        {"<p>no head, charset=x</p>", "<p>no head, charset=x</p>"},
        {"<meta charset=", "<meta charset="},
    };
    for (const auto& c : cases) EXPECT_EQ(DeclareUtf8Charset(c.html), c.expected) << c.html;
}

}  // namespace
}  // namespace mapi::eml
