/*
 * Presents part of an IMAP server as a store of numbered folders and messages: names_ and ids_ tie
 * a folder's number to its server name, and a message ID holds that number in its upper 32 bits
 * and the UID below. Messages has Refresh ask for STATUS, and ReadRows fetches headers when the
 * remembered counters no longer match; MessageProperties answers from that snapshot. Writes go
 * through RequestFor and APPEND, and replaced_ leads the ID of a rewritten message to its new one.
 * SubFolders fills listed_, which later tells whether a folder holds messages or subfolders.
 */
#include "ImapStore.h"

#include <gmime/gmime.h>
#include <gnutls/crypto.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <mutex>

#include "CString.h"
#include "ConnectionPool.h"
#include "EmlWriter.h"
#include "MailboxNames.h"

namespace mapi::imap {

namespace {
const int32_t kMsgFlagRead = 0x01;
const int32_t kMsgFlagUnsent = 0x08;
const PropId kFlagStatus = 0x1090;        // 2: flagged for follow-up
const PropId kLastVerbExecuted = 0x1081;  // 102 reply, 103 reply all
const PropId kAttrHidden = 0x10F4;
// 1970-01-01 in FILETIME units of 100 ns since 1601: 11644473600 seconds times 10,000,000.
const uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
const char kStampHeaderName[] = "X-Drevik-ID";
// ParseFields returns names in lower case, so RowOf looks these up as "message-id", "x-drevik-id"
// and "date"; a field added here has to be read there in lower case too.
const std::vector<std::string> kRowFields = {"MESSAGE-ID", "X-DREVIK-ID", "DATE"};
// A folder is read in up to this many parts at once, each of this many messages or more.
const size_t kFolderParts = 4;
const size_t kMessagesPerPart = 1000;
// 39 bytes make 52 base64 characters; with "=?UTF-8?B?" and "?=" that is 64, and after
// "X-Drevik-ID: " (13) the first line comes to 77. A multiple of 3 also keeps full words free of
// "=" padding.
const size_t kEncodedChunk = 39;  // bytes of text per encoded word, which then fits a 78-character line

// The named property that carries the stamp: MessageBytes writes it into the header and RowOf
// restores it from there, so both have to use this one name.
const NamedProp& StampName() {
    static const NamedProp name{PSETID_Common, true, 0, u"DrevikID"};
    return name;
}

// call_once, because RowOf decodes headers on several threads and whichever comes first has to
// finish the initialisation before the others go on.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 text stay as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return text;
}

// Whether text can stand in a header line unencoded. A control character such as CR or LF would
// break the line, and a literal "=?" would be taken for an encoded word when RowOf reads the
// header back.
bool PlainAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return text.find("=?") == std::string::npos;
}

std::string Base64(const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = encoded;
    g_free(encoded);
    return out;
}

// The header lines of a HEADER.FIELDS answer, unfolded, by lower-case name.
std::map<std::string, std::string> ParseFields(const std::string& block) {
    std::map<std::string, std::string> fields;
    std::string name, value;
    auto flush = [&] {
        // The first of several fields with the same name wins. Clearing the name afterwards also
        // keeps a line without a colon from being stored under the previous field.
        if (!name.empty() && !fields.count(name)) fields[name] = value;
        name.clear();
        value.clear();
    };
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty()) break;
        // A folded line belongs to the value before it and keeps its leading blank: "Message-ID:"
        // followed by " <a@b>" gives " <a@b>", which the trimming at the end turns into "<a@b>".
        if ((line[0] == ' ' || line[0] == '\t') && !name.empty()) {
            value += line;
            continue;
        }
        flush();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        name = Lower(line.substr(0, colon));
        value = line.substr(colon + 1);
    }
    flush();
    for (auto& [key, text] : fields) {
        size_t first = text.find_first_not_of(" \t");
        size_t last = text.find_last_not_of(" \t");
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    }
    return fields;
}

std::u16string DecodedText(const std::string& raw) {
    InitGMime();
    char* decoded = g_mime_utils_header_decode_text(nullptr, raw.c_str());
    // Text that GMime cannot decode is kept in its raw form rather than dropped.
    std::u16string out = Utf8ToUtf16(decoded ? decoded : raw.c_str());
    g_free(decoded);
    return out;
}

std::optional<uint64_t> DecodedDate(const std::string& raw) {
    InitGMime();
    GDateTime* when = g_mime_utils_header_decode_date(raw.c_str());
    if (!when) return std::nullopt;
    int64_t unix = g_date_time_to_unix(when);
    g_date_time_unref(when);
    // FILETIME starts in 1601, 11644473600 seconds before 1970. An earlier date would give a
    // negative sum, which the unsigned result would turn into a date far in the future.
    if (unix < -11644473600ll) return std::nullopt;
    return uint64_t(unix * 10000000ll + int64_t(kUnixEpochAsFileTime));
}

// The inverse of the sum in DecodedDate, with fractions of a second cut off: 116444736010000000
// gives 11644473601 - 11644473600 = 1.
int64_t UnixOf(uint64_t filetime) { return int64_t(filetime / 10000000ull) - 11644473600ll; }

[[noreturn]] void NoSuchFolder(NodeId id) {
    throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): there is no folder " + std::to_string(id) +
                                          " in this store");
}
}  // namespace

// Builds the complete header line, CRLF included. Plain text goes in as it is; other text, or a
// line over the 998 characters a mail line may have, becomes base64 encoded words on folded lines.
// Decoders drop the blank between neighbouring encoded words, so the pieces join again without a
// gap.
std::string StampHeader(const std::u16string& stamp) {
    std::string text = Utf16ToUtf8(stamp);
    std::string header = std::string(kStampHeaderName) + ": ";
    if (PlainAscii(text) && header.size() + text.size() <= 998) return header + text + "\r\n";
    std::string chunk;
    bool first = true;
    auto flush = [&] {
        if (chunk.empty()) return;
        header += (first ? "" : "\r\n ") + std::string("=?UTF-8?B?") + Base64(chunk) + "?=";
        first = false;
        chunk.clear();
    };
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;  // one whole UTF-8 sequence, never split between two words
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        // The word is closed before a character that would overfill it: of two-byte characters 19
        // fit (38 bytes), and the twentieth, which would make 40, opens the next word.
        if (chunk.size() + length > kEncodedChunk) flush();
        chunk.append(text, i, length);
        i += length;
    }
    flush();
    return header + "\r\n";
}

namespace {
// The .eml form of the message after its stamp header; touches nothing but the message.
std::string MessageBytes(const Message& message) {
    // Named properties have the IDs from 0x8000 up in the order of message.names, so the name at
    // index i has its value under 0x8000 + i. Without a stamp the message gets no stamp header.
    std::u16string stamp;
    for (size_t i = 0; i < message.names.size(); ++i)
        if (message.names[i] == StampName())
            if (const PropValue* value = message.props.Find(PropId(0x8000 + i))) stamp = value->AsUnicode(message.CodePage());
    return (stamp.empty() ? std::string() : StampHeader(stamp)) + MessageToMime(message);
}
}  // namespace

// The first 16 bytes of the SHA-256 of the identity serve as record key and as the store's mark in
// entry IDs, so the same identity gives the same IDs in a later session. The top folder goes into
// names_ first and so takes number 1, which kTop has to match.
ImapStore::ImapStore(StoreView view) : view_(std::move(view)) {
    unsigned char digest[32];
    gnutls_hash_fast(GNUTLS_DIG_SHA256, view_.identity.data(), view_.identity.size(), digest);
    identity_.assign(digest, digest + 16);
    names_.push_back(view_.top);
    ids_[view_.top] = kTop;
}

ImapConnection& ImapStore::Connection() {
    if (!view_.connection)
        throw MapiError(MAPI_E_CALL_FAILED, "MAPI_E_CALL_FAILED (0x80004005): the store is closed; the session has logged off");
    return *view_.connection;
}

// Gives a name its number at first sight, without asking the server whether the folder exists. A
// number is the 1-based place in names_, so entries must not be removed or reordered: folder and
// message IDs already handed out depend on them.
NodeId ImapStore::NodeFor(const std::string& name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    names_.push_back(name);
    NodeId id = names_.size();
    ids_[name] = id;
    return id;
}

const std::string& ImapStore::NameOf(NodeId folder) {
    if (folder < 1 || folder > names_.size()) NoSuchFolder(folder);
    return names_[folder - 1];
}

// Decides which mailboxes belong to this store. A virtual top is itself the prefix, e.g. "" or
// "Public/"; a real top "Shared" needs the delimiter added, so that "Shared/A" is inside and
// "SharedA" is not. A hidden prefix "Public/" shuts out "Public/A" and, through the second
// comparison, "Public" itself.
bool ImapStore::InStore(const std::string& name) const {
    if (name == view_.top) return true;
    std::string prefix = view_.virtualTop ? view_.top : view_.top + view_.delimiter;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (const std::string& hidden : view_.hiddenPrefixes)
        if (name.compare(0, hidden.size(), hidden) == 0 || name + view_.delimiter == hidden) return false;
    return true;
}

// What precedes a child's own level in its server name. For a virtual top that is the name
// unchanged, since adding a delimiter to "" would give "/A" instead of "A".
std::string ImapStore::ChildPrefix(NodeId folder) {
    const std::string& name = NameOf(folder);
    if (folder == kTop && view_.virtualTop) return name;
    return name + view_.delimiter;
}

PropertyBag ImapStore::StoreProperties() {
    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, PropValue::Unicode(view_.displayName));
    props.Set(PID_RECORD_KEY, PropValue::Binary(identity_));
    props.Set(PID_IPM_SUBTREE_ENTRYID, PropValue::Binary(EntryId(kTop)));
    return props;
}

std::optional<NodeId> ImapStore::SpecialFolder(const std::string& attribute) {
    // The whole tree is listed once and kept. CreateFolder, SetFolderProperties and DeleteFolder
    // drop the list, because its names no longer match the server after them.
    if (!everything_) everything_ = Connection().List("", ChildPrefix(kTop) + "*");
    for (const ListEntry& entry : *everything_)
        if (InStore(entry.name) && !entry.noSelect)
            for (const std::string& a : entry.attributes)
                if (Lower(a) == Lower(attribute)) return NodeFor(entry.name);
    return std::nullopt;
}

std::optional<NodeId> ImapStore::DefaultFolder(int kind) {
    if (kind == DEFAULT_FOLDER_INBOX) {
        // INBOX is a name each IMAP server has, so a personal store needs no LIST for it;
        // elsewhere the folder counts only if the server lists it as selectable.
        if (view_.personal) return NodeFor("INBOX");
        std::string inbox = ChildPrefix(kTop) + "INBOX";
        for (const ListEntry& entry : Connection().List("", inbox))
            if (!entry.noSelect) return NodeFor(entry.name);
        return std::nullopt;
    }
    if (!view_.personal) return std::nullopt;
    if (kind == DEFAULT_FOLDER_SENT_ITEMS) return SpecialFolder("Sent");
    if (kind == DEFAULT_FOLDER_DELETED_ITEMS) return SpecialFolder("Trash");
    return std::nullopt;
}

// Cuts the last level off the name. With a virtual top "Public/", "Public/A" leaves "Public",
// which InStore turns down; with a real top "Public" the comparison with ChildPrefix catches it.
// Both ways the answer is kTop, and the top is its own parent.
NodeId ImapStore::ParentFolder(NodeId folder) {
    const std::string& name = NameOf(folder);
    if (folder == kTop) return kTop;
    size_t cut = name.rfind(view_.delimiter);
    if (cut == std::string::npos) return kTop;
    std::string parent = name.substr(0, cut);
    if (!InStore(parent) || parent + view_.delimiter == ChildPrefix(kTop)) return kTop;
    return NodeFor(parent);
}

std::vector<NodeId> ImapStore::SubFolders(NodeId folder) {
    std::string prefix = ChildPrefix(folder);
    std::vector<NodeId> children;
    // "%" matches within one level, so grandchildren are not returned.
    for (ListEntry& entry : Connection().List("", prefix + "%")) {
        if (entry.nonExistent || entry.name.size() <= prefix.size() || !InStore(entry.name)) continue;
        if (entry.name.compare(0, prefix.size(), prefix) != 0) continue;
        NodeId child = NodeFor(entry.name);
        // A server may list a mailbox twice; NodeFor gives both entries the same number, which
        // shows the repeat.
        if (std::find(children.begin(), children.end(), child) != children.end()) continue;
        children.push_back(child);
        listed_[child] = std::move(entry);
    }
    return children;
}

// A virtual top is no mailbox, but that of a personal store stands in for INBOX. A folder that was
// not listed yet counts as holding messages, and the server's refusal then decides.
bool ImapStore::HoldsMessages(NodeId folder) {
    if (folder == kTop && view_.virtualTop) return view_.personal;
    auto it = listed_.find(folder);
    return it == listed_.end() || !it->second.noSelect;
}

// The mailbox to use for a folder's messages. Calls that select, count or append go through here
// and not through NameOf, because the virtual top of a personal store has its messages in INBOX.
std::string ImapStore::MessageMailbox(NodeId folder) {
    if (folder == kTop && view_.virtualTop && view_.personal) return "INBOX";
    if (!HoldsMessages(folder)) {
        std::string shown;
        DecodeMailboxName(NameOf(folder), shown);
        throw MapiError(MAPI_E_NO_ACCESS, "MAPI_E_NO_ACCESS (0x80070005): the folder \"" + shown + "\" on the server " +
                                              Connection().Server() + " cannot hold messages");
    }
    return NameOf(folder);
}

PropertyBag ImapStore::FolderProperties(NodeId folder) {
    PropertyBag props;
    std::u16string name = folder == kTop ? view_.displayName : Utf8ToUtf16(DisplayLevel(SplitLevels(NameOf(folder), view_.delimiter).back()));
    props.Set(PID_DISPLAY_NAME, PropValue::Unicode(name));
    props.Set(PID_CONTAINER_CLASS, PropValue::Unicode(u"IPF.Note"));
    props.Set(PID_ENTRYID, PropValue::Binary(EntryId(folder)));
    props.Set(kAttrHidden, PropValue::Bool(false));
    uint32_t count = 0;
    // STATUS is skipped for a folder that cannot be selected, where MessageMailbox would throw;
    // its count stays 0.
    if (HoldsMessages(folder)) count = Connection().Status(MessageMailbox(folder)).messages;
    props.Set(PID_CONTENT_COUNT, PropValue::Int32(int32_t(count)));
    auto it = listed_.find(folder);
    // The flag from the last listing saves a round trip; a folder not listed yet costs one LIST
    // through SubFolders.
    bool children = it == listed_.end() ? !SubFolders(folder).empty() : it->second.hasChildren;
    props.Set(PID_SUBFOLDERS, PropValue::Bool(children));
    return props;
}

NodeId ImapStore::CreateFolder(NodeId parent, const PropertyBag& props) {
    std::string level = Utf16ToUtf8(props.GetText(PID_DISPLAY_NAME));
    if (level.empty())
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): a folder needs a name");
    std::string name = ChildPrefix(parent) + LevelForServer(level, view_.delimiter);
    ImapConnection& connection = Connection();
    // Create returns false for a mailbox that already exists instead of throwing, so asking for an
    // existing name leads to that folder's ID.
    connection.Create(name);
    try {
        connection.Subscribe(name);
    } catch (const MapiError& e) {
        if (e.hr() == MAPI_E_NETWORK_ERROR) throw;  // a refused subscription leaves the folder usable
    }
    NodeId id = NodeFor(name);
    ListEntry created;  // a new folder holds no folders yet
    created.name = name;
    created.delimiter = view_.delimiter;
    listed_[id] = created;
    auto it = listed_.find(parent);
    if (it != listed_.end()) it->second.hasChildren = true;
    everything_.reset();
    return id;
}

// Only a new display name changes anything on the server (RENAME); the container class is fixed.
void ImapStore::SetFolderProperties(NodeId folder, const PropertyBag& props) {
    if (!props.Has(PID_DISPLAY_NAME) || folder == kTop) return;
    std::string from = NameOf(folder);
    std::string to = ChildPrefix(ParentFolder(folder)) +
                     LevelForServer(Utf16ToUtf8(props.GetText(PID_DISPLAY_NAME)), view_.delimiter);
    if (to == from) return;
    Connection().Rename(from, to);
    // Rewriting the slot in names_ keeps the folder's number, so an ID the caller holds leads to
    // the new name.
    ids_.erase(from);
    names_[folder - 1] = to;
    ids_[to] = folder;
    snapshots_.erase(folder);
    everything_.reset();
}

void ImapStore::DeleteFolder(NodeId folder) {
    if (folder == kTop)
        throw MapiError(MAPI_E_NO_ACCESS, "MAPI_E_NO_ACCESS (0x80070005): the store's top folder cannot be deleted");
    // Children go first, since IMAP's DELETE does not remove the mailboxes below the one named.
    for (NodeId child : SubFolders(folder)) DeleteFolder(child);
    Connection().Delete(NameOf(folder));
    snapshots_.erase(folder);
    listed_.erase(folder);
    everything_.reset();
}

namespace {
// A contents-table row: what the duplicate check reads. The entry ID is made when a table asks.
// Touches nothing but its arguments, so parts of a folder are made on several threads.
PropertyBag RowOf(const FetchedMessage& fetched, PropId stampId) {
    PropertyBag props;
    std::map<std::string, std::string> fields = ParseFields(fetched.headerFields);
    props.Set(PID_MESSAGE_CLASS, PropValue::Unicode(u"IPM.Note"));
    if (fields.count("message-id")) props.Set(PID_INTERNET_MESSAGE_ID, PropValue::Unicode(Utf8ToUtf16(fields["message-id"])));
    if (fields.count("x-drevik-id")) {
        const std::string& raw = fields["x-drevik-id"];
        // StampHeader writes "=?" only when it encodes, so a value without it is the stamp itself
        // and needs no decoding.
        std::u16string stamp = raw.find("=?") == std::string::npos ? Utf8ToUtf16(raw) : DecodedText(raw);
        props.Set(stampId, PropValue::Unicode(stamp));
    }
    if (fields.count("date"))
        if (std::optional<uint64_t> when = DecodedDate(fields["date"])) props.Set(PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(*when));
    return props;
}
}  // namespace

// Reads the rows of a whole mailbox, over several pooled connections when it is large. The
// property ID is looked up before any thread starts, because NamedPropId uses the store's own
// table.
std::vector<ImapStore::Row> ImapStore::ReadRows(const std::string& mailbox, const MailboxStatus& status,
                                                uint32_t& uidValidity) {
    PropId stampId = NamedPropId(StampName(), true);
    // Rows of the messages from `first` on (a range past the last UID gives the last message).
    auto rowsOf = [stampId](const std::vector<FetchedMessage>& fetched, uint32_t first) {
        std::vector<Row> rows;
        rows.reserve(fetched.size());
        for (const FetchedMessage& m : fetched)
            if (m.uid >= first) rows.push_back({m.uid, RowOf(m, stampId)});
        return rows;
    };
    // UIDNEXT is one above the highest UID given out; 0 means the server did not report it, which
    // gives one part.
    uint32_t lastUid = status.uidNext ? status.uidNext - 1 : 0;
    // Both limits matter: 3,500 messages with UIDs up to 10,000 give min(4, 3, 10) = 3 parts,
    // while under 2,000 of either leaves fewer than two and the main connection reads everything.
    size_t parts = std::min<size_t>({kFolderParts, status.messages / kMessagesPerPart, lastUid / kMessagesPerPart});
    if (parts < 2) return rowsOf(Connection().FetchHeaders(mailbox, kRowFields, uidValidity), 0);

    std::shared_ptr<ConnectionPool> pool = Connection().Pool();
    using Part = std::pair<uint32_t, std::vector<Row>>;  // UIDVALIDITY, rows
    std::vector<std::future<Part>> reading;
    for (size_t i = 0; i < parts; ++i) {
        // With lastUid 10,000 and 3 parts the ranges are 1-3333, 3334-6666 and 6667 to the end,
        // without gap or overlap. The product is taken in 64 bits, as a UID near the 32-bit limit
        // times i would overflow.
        uint32_t first = uint32_t(1 + uint64_t(lastUid) * i / parts);
        uint32_t last = i + 1 == parts ? 0 : uint32_t(uint64_t(lastUid) * (i + 1) / parts);  // the last part: up to *
        // mailbox may be captured by reference because the futures of std::async wait for their
        // threads when `reading` is destroyed, which is before this function returns, also on an
        // exception.
        reading.push_back(std::async(std::launch::async, [=, &mailbox] {
            Part part;
            std::vector<FetchedMessage> fetched;
            pool->With([&](ImapConnection& connection) {
                fetched = connection.FetchHeaders(mailbox, kRowFields, part.first, first, last);
            });
            // Filtering by `first` matters for the open-ended last part: if nothing is left there,
            // the server answers with the last message, which an earlier part already has.
            part.second = rowsOf(fetched, first);
            return part;
        }));
    }
    std::vector<Row> rows;
    rows.reserve(status.messages);
    bool sameFolder = true;
    try {
        for (size_t i = 0; i < parts; ++i) {
            // get() rethrows what the thread threw. Taking the parts in index order joins the rows
            // by rising UID range, whichever thread finishes first.
            Part part = reading[i].get();
            if (i == 0) uidValidity = part.first;
            // UIDs mean something only under one UIDVALIDITY, so rows from parts that saw
            // different values must not be mixed.
            sameFolder = sameFolder && part.first == uidValidity;
            std::move(part.second.begin(), part.second.end(), std::back_inserter(rows));
        }
    } catch (const MapiError& e) {
        // A server may refuse a user more connections (the main one signed in with the same
        // secret): the main one then reads the folder whole.
        if (e.hr() != MAPI_E_NETWORK_ERROR && e.hr() != MAPI_E_LOGON_FAILED) throw;
        sameFolder = false;
    }
    // Or the folder was made anew between two parts.
    if (!sameFolder) return rowsOf(Connection().FetchHeaders(mailbox, kRowFields, uidValidity), 0);
    return rows;
}

// Returns the folder's current snapshot, at the cost of one STATUS if nothing changed. A deletion
// lowers the message count, an arrival raises UIDNEXT and a recreated mailbox changes UIDVALIDITY;
// one of each of the first two still shows, as 10 messages and UIDNEXT 50 become 10 and 51.
ImapStore::Snapshot& ImapStore::Refresh(NodeId folder) {
    std::string mailbox = MessageMailbox(folder);
    MailboxStatus status = Connection().Status(mailbox);
    Snapshot& snapshot = snapshots_[folder];
    // A snapshot just made by the lookup has no rows and UIDNEXT 0, so it is not taken for a
    // mailbox already read.
    if (!snapshot.order.empty() || snapshot.status.uidNext != 0) {
        const MailboxStatus& was = snapshot.status;
        if (was.messages == status.messages && was.uidNext == status.uidNext && was.uidValidity == status.uidValidity)
            return snapshot;
    }
    // Emptied before reading, so that a read that throws leaves a snapshot the next call fills
    // again.
    snapshot = Snapshot();
    uint32_t uidValidity = 0;
    std::vector<Row> rows = ReadRows(mailbox, status, uidValidity);
    status.uidValidity = uidValidity ? uidValidity : status.uidValidity;
    // These counters date from before the read. A message that arrives meanwhile makes the next
    // STATUS differ, and the folder is then read again.
    snapshot.status = status;
    snapshot.order.reserve(rows.size());
    for (Row& row : rows) {
        snapshot.order.push_back((folder << 32) | row.uid);
        snapshot.rows.emplace_hint(snapshot.rows.end(), row.uid, std::move(row.props));
    }
    return snapshot;
}

std::vector<NodeId> ImapStore::Messages(NodeId folder) {
    // Called for its check alone: an unknown folder number throws here.
    NameOf(folder);
    if (!HoldsMessages(folder)) return {};
    return Refresh(folder).order;
}

Message ImapStore::LoadMessage(NodeId) {
    throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): messages of a mail server are not opened as MAPI messages");
}

// Answers from the snapshot and refreshes once when the row is missing, e.g. for a message
// appended since the last read. Status is asked by mailbox, so the ID's upper half has to be a
// folder of this store.
PropertyBag ImapStore::MessageProperties(NodeId message) {
    auto moved = replaced_.find(message);
    if (moved != replaced_.end()) message = moved->second;
    NodeId folder = message >> 32;
    uint32_t uid = uint32_t(message);
    auto it = snapshots_.find(folder);
    if (it == snapshots_.end() || !it->second.rows.count(uid)) {
        Refresh(folder);
        it = snapshots_.find(folder);
    }
    auto row = it->second.rows.find(uid);
    if (row == it->second.rows.end())
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the message is no longer in the folder");
    return row->second;
}

// Collects what the APPEND needs except the message bytes. `target` is the folder the new ID is
// built on: appending to a personal virtual top stores in INBOX, so the ID names INBOX's own
// number.
AppendRequest ImapStore::RequestFor(NodeId folder, const Message& message, NodeId& target) {
    AppendRequest request;
    request.mailbox = MessageMailbox(folder);
    target = request.mailbox == NameOf(folder) ? folder : NodeFor(request.mailbox);
    int64_t flags = message.props.GetInt(PID_MESSAGE_FLAGS);
    if (flags & kMsgFlagRead) request.flags.push_back("\\Seen");
    if (flags & kMsgFlagUnsent) request.flags.push_back("\\Draft");
    if (message.props.GetInt(kFlagStatus) == 2) request.flags.push_back("\\Flagged");
    int64_t verb = message.props.GetInt(kLastVerbExecuted);
    if (verb == 102 || verb == 103) request.flags.push_back("\\Answered");
    // The delivery time is preferred, then the submit time. Times up to 1970 are passed over,
    // because internalDate 0 asks for the server's time and IMAP dates before it would come out
    // negative.
    for (PropId when : {PropId(PID_MESSAGE_DELIVERY_TIME), PropId(PID_CLIENT_SUBMIT_TIME)}) {
        const PropValue* value = message.props.Find(when);
        if (value && value->type == PT_SYSTIME && value->AsFileTime() > kUnixEpochAsFileTime) {
            request.internalDate = UnixOf(value->AsFileTime());
            break;
        }
    }
    return request;
}

NodeId ImapStore::CreateMessage(NodeId folder, const Message& message) {
    NodeId target = 0;
    AppendRequest request = RequestFor(folder, message, target);
    request.bytes = MessageBytes(message);
    uint32_t uidValidity = 0;
    // When the server does not report the UID, Append gives 0, so the lower half of the ID is 0;
    // DeleteMessage tests for this.
    return (target << 32) | Connection().Append(request, uidValidity);
}

// Does everything that needs the store now and leaves the MIME conversion and the upload to the
// returned function. That function uses only what it captured and a pooled connection, so it needs
// neither the store nor the session lock.
std::function<NodeId()> ImapStore::PrepareCreateMessage(NodeId folder, const Message& message) {
    NodeId target = 0;
    auto request = std::make_shared<AppendRequest>(RequestFor(folder, message, target));
    auto copy = std::make_shared<const Message>(message);  // the item may change once the lock is free
    std::shared_ptr<ConnectionPool> pool = Connection().Pool();
    return [request, copy, pool, target] {
        request->bytes = MessageBytes(*copy);
        uint32_t uidValidity = 0;
        return (target << 32) | pool->Append(*request, uidValidity);
    };
}

// IMAP messages cannot change: the new form is stored, then the old one deleted.
void ImapStore::UpdateMessage(NodeId messageId, const Message& message) {
    auto moved = replaced_.find(messageId);
    // replaced_ is keyed by the ID the caller uses, so repeated updates stay one lookup deep:
    // after UID 5 became 8, another update through 5 replaces 8 and sets the entry for 5 to the
    // newest copy.
    NodeId current = moved == replaced_.end() ? messageId : moved->second;
    NodeId folder = current >> 32;
    // A failed append throws here, before anything is deleted, so the old message survives it.
    NodeId fresh = CreateMessage(folder, message);
    if (uint32_t(current)) Connection().DeleteMessage(MessageMailbox(folder), uint32_t(current));
    replaced_[messageId] = fresh;
}

void ImapStore::DeleteMessage(NodeId message) {
    auto moved = replaced_.find(message);
    if (moved != replaced_.end()) message = moved->second;
    if (uint32_t(message) == 0)
        throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): the server did not report where it stored the message");
    Connection().DeleteMessage(MessageMailbox(message >> 32), uint32_t(message));
}

// Layout: 4 zero bytes, the 16-byte identity, 'F' or 'M', for a message UIDVALIDITY and UID at 4
// bytes each, then the mailbox name. A folder's name starts at byte 21 and a message's at 29, so a
// message in "INBOX" takes 34 bytes. Using the name instead of the folder number lets the ID
// outlive this object.
Bytes ImapStore::EntryId(NodeId node) {
    // A folder number has nothing in its upper half, which is how the two kinds of node are told
    // apart.
    NodeId folder = node >> 32 ? node >> 32 : node;
    const std::string& name = NameOf(folder);
    Bytes id(4, 0);
    id.reserve(4 + identity_.size() + 9 + name.size());
    for (uint8_t b : identity_) id.push_back(b);
    if (node >> 32) {
        id.push_back('M');
        auto it = snapshots_.find(folder);
        AppendLE32(id, it == snapshots_.end() ? 0 : it->second.status.uidValidity);
        AppendLE32(id, uint32_t(node));
    } else {
        id.push_back('F');
    }
    id.insert(id.end(), name.begin(), name.end());
    return id;
}

// Undoes EntryId and returns nothing for an ID of another store, an unknown kind, a cut-off ID or
// a name outside this store. The server is not asked, so the folder or message may no longer
// exist.
std::optional<NodeId> ImapStore::NodeFromEntryId(const Bytes& entryId) {
    const size_t head = 4 + identity_.size();
    if (entryId.size() <= head || !std::equal(identity_.begin(), identity_.end(), entryId.begin() + 4)) return std::nullopt;
    uint8_t kind = entryId[head];
    size_t nameAt = kind == 'M' ? head + 9 : head + 1;
    if ((kind != 'F' && kind != 'M') || entryId.size() < nameAt) return std::nullopt;
    std::string name(entryId.begin() + nameAt, entryId.end());
    if (!InStore(name)) return std::nullopt;
    NodeId folder = NodeFor(name);
    if (kind == 'F') return folder;
    // The UID follows the kind byte and the 4 bytes of UIDVALIDITY, hence head + 5.
    return (folder << 32) | ReadLE32(entryId.data() + head + 5);
}

PropId ImapStore::NamedPropId(const NamedProp& name, bool create) { return namedProps_.Id(name, create); }

std::vector<NamedProp> ImapStore::NamedProps() { return namedProps_.Names(); }

}  // namespace mapi::imap
