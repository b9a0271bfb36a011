#include "Templates.h"

namespace mapi::pst {

namespace {
std::vector<PropTag> WithStringType(std::vector<PropTag> tags, bool unicode) {
    for (PropTag& t : tags)
        if (PROP_TYPE(t) == PT_UNICODE && !unicode) t = PROP_TAG(PT_STRING8, PROP_ID(t));
    return tags;
}
}  // namespace

std::vector<PropTag> HierarchyColumns(bool unicode) {
    return WithStringType({0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x3001001F, 0x36020003, 0x36030003,
                           0x360A000B, 0x3613001F, 0x66350003, 0x66360003},
                          unicode);
}

std::vector<PropTag> ContentsColumns(bool unicode) {
    return WithStringType({0x00170003, 0x001A001F, 0x00360003, 0x0037001F, 0x00390040, 0x0042001F, 0x0057000B,
                           0x0058000B, 0x0070001F, 0x00710102, 0x0E03001F, 0x0E04001F, 0x0E060040, 0x0E070003,
                           0x0E080003, 0x0E170003, 0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x0E3C0102,
                           0x0E3D0102, 0x10970003, 0x30080040, 0x65C60003},
                          unicode);
}

std::vector<PropTag> RecipientColumns(bool unicode) {
    return WithStringType({0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102, 0x3001001F, 0x3002001F,
                           0x3003001F, 0x300B0102, 0x39000003, 0x39FF001F, 0x3A40000B},
                          unicode);
}

std::vector<PropTag> AttachmentColumns(bool unicode) {
    return WithStringType({0x0E200003, 0x3704001F, 0x37050003, 0x370B0003}, unicode);
}

}  // namespace mapi::pst
