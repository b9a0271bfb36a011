/*
 * Builds the inputs of the PST tests and turns results into text or codes that a test can compare.
 * SampleMessage derives its content from its arguments alone, so a test can call it again with the
 * same values to get the expected message. Difference walks two such messages and stops at the
 * first mismatch, naming the place. RunCommand and CheckProblems give an outside reader's and the
 * checker's findings as one string, while ScratchDir holds the files on disk for as long as the
 * object lives.
 */
#include "PstTestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pst_test {

using namespace mapi;

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string and not a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pst-test-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
}

ScratchDir::~ScratchDir() {
    if (std::getenv("PST_TEST_KEEP")) return;  // for looking at the files of a failed run
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

PropValue Text(const std::u16string& s) { return PropValue::Unicode(s); }

Message SampleMessage(int index, size_t bodyChars, size_t attachmentSize) {
    Message m;
    std::u16string n;
    for (char c : std::to_string(index)) n.push_back(char16_t(c));
    m.props.Set(PID_MESSAGE_CLASS, Text(u"IPM.Note"));
    m.props.Set(PID_SUBJECT, Text(u"Subject " + n));
    std::u16string body;
    while (body.size() < bodyChars) body += u"Body of message " + n + u". ";
    // Whole sentences are appended until the body is long enough, then cut to the exact length.
    // For index 3 a sentence has 19 characters, so 40 are reached after three (57) and cut back to
    // 40.
    body.resize(bodyChars);
    m.props.Set(PID_BODY, Text(body));
    m.props.Set(PID_MESSAGE_FLAGS, PropValue::Int32(1));
    m.props.Set(PID_SENDER_NAME, Text(u"Alice Sender"));
    m.props.Set(PID_SENDER_EMAIL_ADDRESS, Text(u"alice@example.com"));
    m.props.Set(PID_SENT_REPRESENTING_NAME, Text(u"Alice Sender"));
    m.props.Set(PID_SENT_REPRESENTING_EMAIL_ADDRESS, Text(u"alice@example.com"));
    m.props.Set(PID_SENT_REPRESENTING_ADDRTYPE, Text(u"SMTP"));
    m.props.Set(PID_DISPLAY_TO, Text(u"Bob Receiver"));
    m.props.Set(PID_DISPLAY_CC, Text(u"Carol Copy"));
    m.props.Set(PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(132000000000000000ull + uint64_t(index)));
    for (int r = 0; r < 2; ++r) {
        Recipient rec;
        rec.props.Set(PID_DISPLAY_NAME, Text(r ? u"Carol Copy" : u"Bob Receiver"));
        rec.props.Set(PID_EMAIL_ADDRESS, Text(r ? u"carol@example.com" : u"bob@example.com"));
        rec.props.Set(PID_ADDRTYPE, Text(u"SMTP"));
        rec.props.Set(PID_RECIPIENT_TYPE, PropValue::Int32(r ? MAPI_CC : MAPI_TO));
        m.recipients.push_back(rec);
    }
    if (attachmentSize) {
        Attachment a;
        a.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
        a.props.Set(PID_ATTACH_FILENAME, Text(u"data" + n + u".bin"));
        a.props.Set(PID_ATTACH_LONG_FILENAME, Text(u"data" + n + u".bin"));
        Bytes data(attachmentSize);
        // The pattern depends on the offset and the index, so shifted or swapped data shows up.
        // For index 3 the bytes start 3, 10, 17; offset 36 gives 255 and offset 37 wraps to 6.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7 + size_t(index)) & 0xFF);
        a.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(data));
        m.attachments.push_back(a);
    }
    return m;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    // Without a pipe, status keeps the value the caller gave it, so callers preset it to something
    // other than 0.
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    // A command ended by a signal has no exit code and is reported as -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
std::string HexId(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}
std::string BagDifference(const PropertyBag& e, const PropertyBag& a, const std::string& where) {
    // The first pass finds missing and changed properties, the second those that only the actual
    // bag has.
    for (auto& [id, v] : e.All()) {
        const PropValue* got = a.Find(id);
        if (!got) return where + ": property " + HexId(id) + " is missing";
        if (!(*got == v)) return where + ": property " + HexId(id) + " differs (type " + HexId(v.type) + " vs " + HexId(got->type) + ")";
    }
    for (auto& [id, v] : a.All())
        if (!e.Has(id)) return where + ": property " + HexId(id) + " is extra";
    return "";
}
}  // namespace

std::string Difference(const Message& e, const Message& a, const std::string& where) {
    std::string d = BagDifference(e.props, a.props, where);
    if (!d.empty()) return d;
    if (e.recipients.size() != a.recipients.size()) return where + ": recipient count differs";
    // Recipients and attachments are compared by position, so the same entries in another order
    // count as a difference. The size check above keeps the index valid for both lists.
    for (size_t i = 0; i < e.recipients.size(); ++i)
        if (!(d = BagDifference(e.recipients[i].props, a.recipients[i].props, where + " recipient " + std::to_string(i))).empty()) return d;
    if (e.attachments.size() != a.attachments.size()) return where + ": attachment count differs";
    for (size_t i = 0; i < e.attachments.size(); ++i) {
        std::string w = where + " attachment " + std::to_string(i);
        if (!(d = BagDifference(e.attachments[i].props, a.attachments[i].props, w)).empty()) return d;
        if (bool(e.attachments[i].embedded) != bool(a.attachments[i].embedded)) return w + ": embedded message differs";
        // Both sides are known to have an embedded message here, because the line above returned
        // otherwise. The recursion extends the place, as in "message attachment 0 recipient 1".
        if (e.attachments[i].embedded && !(d = Difference(*e.attachments[i].embedded, *a.attachments[i].embedded, w)).empty()) return d;
    }
    return "";
}

std::string CheckProblems(const std::string& path) {
    std::string out;
    for (auto& p : CheckPstFile(path)) out += p + "\n";
    return out;
}

// Other exception types pass through to the test framework instead of being turned into a code.
int32_t ErrorOf(const std::function<void()>& fn, std::string* text) {
    try {
        fn();
    } catch (const MapiError& e) {
        if (text) *text = e.what();
        return e.hr();
    }
    return 0;
}

}  // namespace pst_test
