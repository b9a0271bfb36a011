#include "ImportedMessage.h"

#include <regex>
#include <vector>

#include "EmlWriter.h"
#include "ImapStore.h"
#include "MsgReader.h"

namespace imaptest {

std::string ImportedForm(const std::string& msgPath, const std::u16string& stamp) {
    mapi::Message expected = mapi::ReadMsgFile(msgPath);
    for (mapi::PropId id : {mapi::PropId(mapi::PID_ENTRYID), mapi::PropId(mapi::PID_PARENT_ENTRYID),
                            mapi::PropId(mapi::PID_STORE_RECORD_KEY), mapi::PropId(mapi::PID_INSTANCE_KEY)})
        expected.props.Erase(id);
    const int32_t flags = int32_t(expected.props.GetInt(mapi::PID_MESSAGE_FLAGS));
    expected.props.Set(mapi::PID_MESSAGE_FLAGS, mapi::PropValue::Int32((flags & ~0x08) | 0x01));
    const mapi::PropId stampId = expected.NamedId({mapi::PSETID_Common, true, 0, u"DrevikID"}, true);
    expected.props.Set(stampId, mapi::PropValue::Unicode(stamp));
    return WithoutBoundaries(mapi::imap::StampHeader(stamp) + mapi::MessageToMime(expected));
}

int64_t ImportedDate(const std::string& msgPath) {
    const mapi::Message message = mapi::ReadMsgFile(msgPath);
    const mapi::PropValue* delivered = message.props.Find(mapi::PID_MESSAGE_DELIVERY_TIME);
    if (!delivered) delivered = message.props.Find(mapi::PID_CLIENT_SUBMIT_TIME);
    if (!delivered) return -1;
    return int64_t(delivered->AsFileTime() / 10000000ull) - 11644473600ll;
}

std::string WithoutBoundaries(std::string text) {
    const std::regex boundary("boundary=\"([^\"]+)\"");
    std::vector<std::string> seen;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), boundary); it != std::sregex_iterator(); ++it)
        seen.push_back((*it)[1]);
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t at; (at = text.find(seen[i])) != std::string::npos;) text.replace(at, seen[i].size(), "BOUNDARY" + std::to_string(i));
    return text;
}

}  // namespace imaptest
