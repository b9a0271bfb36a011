// Every readable .msg file of the corpus written as .eml and checked by Python against the
// message's own properties: subject, sender, recipients, attachment names and bytes, inline
// images beside their HTML, attached messages in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "EmlCheck.h"
#include "EmlWriter.h"
#include "MapiError.h"
#include "MsgReader.h"
#include "TextUtf8.h"

namespace mapi::eml::test {
namespace {

namespace fs = std::filesystem;

// Structurally damaged on purpose (see the corpus README): the reader's own tests cover them.
bool IsMalformed(const std::string& file) {
    return file.find("clusterfuzz-testcase") != std::string::npos || file.find("unknown_properties") != std::string::npos;
}

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    if (!fs::is_directory(DP_CORPUS_DIR)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(DP_CORPUS_DIR))
        if (entry.is_regular_file() && entry.path().extension() == ".msg" && !IsMalformed(entry.path().string()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A property text as one header line shows it.
std::string Visible(const std::u16string& text) { return HeaderText(text); }

bool IsSmtpAddress(const std::string& text) {
    return text.find('@') != std::string::npos && text.find_first_of(" <>\"") == std::string::npos;
}

// [name, address] as a reader will see it; the address "*" when the entry has no SMTP address
// (the writer then falls back to a form of its own, and the name is not checked either).
Json Expected(const PropertyBag& props, uint32_t codepage, PropId name, PropId type, PropId email, PropId smtp) {
    std::string display = Visible(props.GetText(name, codepage));
    std::string smtpAddress = Visible(props.GetText(smtp, codepage));
    std::string emailAddress = Visible(props.GetText(email, codepage));
    std::string address = IsSmtpAddress(smtpAddress) ? smtpAddress
                          : EqualsIgnoreCase(Visible(props.GetText(type, codepage)), "SMTP") && IsSmtpAddress(emailAddress)
                              ? emailAddress
                              : std::string();
    if (address.empty()) return Json::Array().Add(Json::Null()).Add("*");
    return Json::Array().Add(EqualsIgnoreCase(display, address) ? std::string() : display).Add(address);
}

Json ExpectedFrom(const Message& m) {
    const PropId represented[] = {PID_SENT_REPRESENTING_NAME, PID_SENT_REPRESENTING_EMAIL_ADDRESS,
                                  PID_SENT_REPRESENTING_SMTP_ADDRESS};
    bool hasRepresented = std::any_of(std::begin(represented), std::end(represented),
                                      [&](PropId id) { return !Visible(m.Text(id)).empty(); });
    bool hasSender = !Visible(m.Text(PID_SENDER_NAME)).empty() || !Visible(m.Text(PID_SENDER_EMAIL_ADDRESS)).empty() ||
                     !Visible(m.Text(PID_SENDER_SMTP_ADDRESS)).empty();
    if (!hasRepresented && !hasSender) return Json::Array();
    Json entry = hasRepresented ? Expected(m.props, m.CodePage(), PID_SENT_REPRESENTING_NAME,
                                           PID_SENT_REPRESENTING_ADDRTYPE, PID_SENT_REPRESENTING_EMAIL_ADDRESS,
                                           PID_SENT_REPRESENTING_SMTP_ADDRESS)
                                : Expected(m.props, m.CodePage(), PID_SENDER_NAME, PID_SENDER_ADDRTYPE,
                                           PID_SENDER_EMAIL_ADDRESS, PID_SENDER_SMTP_ADDRESS);
    return Json::Array().Add(std::move(entry));
}

// An entry without any of these has nothing to show and is left out.
const PropId kRecipientTexts[] = {PID_DISPLAY_NAME, PID_EMAIL_ADDRESS, PID_SMTP_ADDRESS};

Json ExpectedRecipients(const Message& m, int32_t type) {
    Json list = Json::Array();
    for (const Recipient& r : m.recipients) {
        int64_t kind = r.props.GetInt(PID_RECIPIENT_TYPE, MAPI_TO);
        if ((kind & 0x10000000) || (kind & 0xF) != type) continue;
        bool nothing = std::all_of(std::begin(kRecipientTexts), std::end(kRecipientTexts),
                                   [&](PropId id) { return Visible(r.props.GetText(id, m.CodePage())).empty(); });
        if (!nothing)
            list.Add(Expected(r.props, m.CodePage(), PID_DISPLAY_NAME, PID_ADDRTYPE, PID_EMAIL_ADDRESS, PID_SMTP_ADDRESS));
    }
    return list;
}

std::string TransportText(const Message& m) {
    const PropValue* v = m.props.Find(PID_TRANSPORT_MESSAGE_HEADERS);
    if (!v || !v->IsString()) return {};
    std::string raw(v->bytes.begin(), v->bytes.end());
    return v->type == PT_STRING8 && IsValidUtf8(raw) ? raw : Utf8(v->AsUnicode(m.CodePage()));
}

std::string FileNameOf(const Attachment& a, uint32_t codepage) {
    for (PropId id : {PID_ATTACH_LONG_FILENAME, PID_ATTACH_FILENAME, PID_DISPLAY_NAME}) {
        std::string name = Visible(a.props.GetText(id, codepage));
        name = name.substr(name.find_last_of("/\\") + 1);
        if (!name.empty()) return name;
    }
    return "attachment" + Visible(a.props.GetText(PID_ATTACH_EXTENSION, codepage));
}

struct Tally {
    int messages = 0, withTransportHeaders = 0, files = 0, inlineCandidates = 0, embedded = 0;
};

Json Facts(const Message& m, Tally& tally) {
    Json facts = Json::Object();
    std::string subject = m.props.Has(PID_SUBJECT)
                              ? Visible(m.Text(PID_SUBJECT))
                              : Visible(m.Text(PID_SUBJECT_PREFIX) + m.Text(PID_NORMALIZED_SUBJECT));
    facts.Set("subject", subject).Set("from", ExpectedFrom(m)).Set("to", ExpectedRecipients(m, MAPI_TO))
        .Set("cc", ExpectedRecipients(m, MAPI_CC));
    if (std::string headers = TransportText(m); !headers.empty()) {
        facts.Set("transport_headers", headers);
        ++tally.withTransportHeaders;
    }
    if (ToLowerAscii(Visible(m.Text(PID_MESSAGE_CLASS))) == "ipm.note.smime.multipartsigned") {
        facts.Set("content_type", "multipart/signed");  // the attachment holds the signed body itself
        ++tally.messages;
        return facts;
    }
    Json files = Json::Array();
    for (const Attachment& a : m.attachments) {
        if (a.embedded) {
            files.Add(Json::Object().Set("message", Facts(*a.embedded, tally)));
            ++tally.embedded;
            continue;
        }
        const PropValue* data = a.props.Find(PID_ATTACH_DATA_BIN);
        if (!data && a.props.GetInt(PID_ATTACH_METHOD, ATTACH_BY_VALUE) != ATTACH_BY_VALUE) continue;
        Json file = Json::Object();
        file.Set("filename", FileNameOf(a, m.CodePage())).Set("data", Base64(data ? data->bytes : Bytes()));
        std::string contentId = Visible(a.props.GetText(PID_ATTACH_CONTENT_ID, m.CodePage()));
        if (!contentId.empty()) {
            file.Set("content_id", contentId);
            ++tally.inlineCandidates;
        }
        files.Add(std::move(file));
        ++tally.files;
    }
    facts.Set("files", std::move(files));
    ++tally.messages;
    return facts;
}

TEST(CorpusEml, EveryMessageConvertsAndReadsBack) {
    std::vector<fs::path> corpus = CorpusFiles();
    if (corpus.empty()) GTEST_SKIP() << "no corpus at " << DP_CORPUS_DIR;
    std::string folder = TestFolder();
    std::vector<std::pair<std::string, std::string>> pairs;
    Tally tally;
    int related = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus[i].string());
        try {
            Message m = ReadMsgFile(corpus[i].string());
            std::string base = folder + "/" + std::to_string(i) + "-" + corpus[i].stem().string();
            SaveMessageAsEml(m, base + ".eml");
            std::ofstream(base + ".json", std::ios::binary) << Facts(m, tally).Dump();
            pairs.emplace_back(base + ".eml", base + ".json");
            std::ifstream written(base + ".eml", std::ios::binary);
            std::stringstream bytes;
            bytes << written.rdbuf();
            related += bytes.str().find("multipart/related") != std::string::npos;
        } catch (const MapiError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    auto result = CheckEmlBatch(pairs, folder + "/list.txt");
    EXPECT_TRUE(result);
    std::cout << "corpus: " << corpus.size() << " files, " << pairs.size() << " written as .eml; " << tally.messages
              << " messages checked (" << tally.embedded << " attached), " << tally.withTransportHeaders
              << " with transport headers, " << tally.files << " attachments (" << tally.inlineCandidates
              << " with a Content-ID), " << related << " files with multipart/related\n"
              << result.message();
}

}  // namespace
}  // namespace mapi::eml::test
