#include "ImapConnection.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "ConnectionPool.h"
#include "MailboxNames.h"
#include "MapiError.h"

namespace mapi::imap {

namespace {
const int32_t MAPI_E_TOO_BIG = int32_t(0x80040305);
const int kLogoutTimeoutMs = 2000;
const size_t kMaxServerText = 300;
const size_t kPoolSize = 4;  // a server allows a user ten connections or more; the main one is apart

bool Ok(int r) {
    return r == MAILIMAP_NO_ERROR || r == MAILIMAP_NO_ERROR_AUTHENTICATED || r == MAILIMAP_NO_ERROR_NON_AUTHENTICATED;
}

// Answers that leave the connection in an unknown state: it is dropped.
bool Broken(int r) {
    return r == MAILIMAP_ERROR_PARSE || r == MAILIMAP_ERROR_PROTOCOL || r == MAILIMAP_ERROR_FATAL ||
           r == MAILIMAP_ERROR_MEMORY || r == MAILIMAP_ERROR_BAD_STATE;
}

std::string CodeText(int32_t hr) {
    switch (hr) {
    case MAPI_E_NETWORK_ERROR: return "MAPI_E_NETWORK_ERROR (0x80040115)";
    case MAPI_E_LOGON_FAILED: return "MAPI_E_LOGON_FAILED (0x80040111)";
    case MAPI_E_STORE_FULL: return "MAPI_E_STORE_FULL (0x8004060C)";
    case MAPI_E_NOT_FOUND: return "MAPI_E_NOT_FOUND (0x8004010F)";
    case MAPI_E_NO_ACCESS: return "MAPI_E_NO_ACCESS (0x80070005)";
    case MAPI_E_TOO_BIG: return "MAPI_E_TOO_BIG (0x80040305)";
    default: return "MAPI_E_CALL_FAILED (0x80004005)";
    }
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return text;
}

std::string Quoted(const std::string& mailbox) {
    std::string shown;
    DecodeMailboxName(mailbox, shown);
    return "\"" + shown + "\"";
}

mailimap_flag* NewFlag(const std::string& flag) {
    std::string f = Upper(flag);
    if (f == "\\SEEN") return mailimap_flag_new_seen();
    if (f == "\\DRAFT") return mailimap_flag_new_draft();
    if (f == "\\FLAGGED") return mailimap_flag_new_flagged();
    if (f == "\\ANSWERED") return mailimap_flag_new_answered();
    if (f == "\\DELETED") return mailimap_flag_new_deleted();
    return nullptr;
}

void ReadNamespaceItem(mailimap_namespace_item* item, std::vector<NamespaceInfo>& out) {
    if (!item || !item->ns_data_list) return;
    for (clistiter* it = clist_begin(item->ns_data_list); it; it = clist_next(it)) {
        auto* info = static_cast<mailimap_namespace_info*>(clist_content(it));
        out.push_back({info->ns_prefix ? info->ns_prefix : "", info->ns_delimiter});
    }
}

ListEntry ToEntry(const mailimap_mailbox_list* mb) {
    ListEntry entry;
    entry.name = mb->mb_name ? mb->mb_name : "";
    entry.delimiter = mb->mb_delimiter;
    if (!mb->mb_flag) return entry;
    if (mb->mb_flag->mbf_type == MAILIMAP_MBX_LIST_FLAGS_SFLAG && mb->mb_flag->mbf_sflag == MAILIMAP_MBX_LIST_SFLAG_NOSELECT)
        entry.noSelect = true;
    for (clistiter* f = clist_begin(mb->mb_flag->mbf_oflags); f; f = clist_next(f)) {
        auto* of = static_cast<mailimap_mbx_list_oflag*>(clist_content(f));
        if (of->of_type != MAILIMAP_MBX_LIST_OFLAG_FLAG_EXT || !of->of_flag_ext) continue;
        std::string flag = of->of_flag_ext;
        std::string upper = Upper(flag);
        if (upper == "HASCHILDREN") entry.hasChildren = true;
        else if (upper == "NONEXISTENT") entry.nonExistent = entry.noSelect = true;
        else if (upper == "NOSELECT") entry.noSelect = true;
        else entry.attributes.insert(flag);
    }
    return entry;
}

// CAPABILITY, guarded: libetpan copies the capabilities it holds when the server answers OK, and
// crashes when the server sent none; it then holds an empty list instead.
int ReadCapabilities(mailimap* session) {
    if (!session->imap_connection_info) return MAILIMAP_ERROR_BAD_STATE;
    if (!session->imap_connection_info->imap_capability) {
        clist* none = clist_new();
        session->imap_connection_info->imap_capability = none ? mailimap_capability_data_new(none) : nullptr;
        if (!session->imap_connection_info->imap_capability) {
            if (none) clist_free(none);
            return MAILIMAP_ERROR_MEMORY;
        }
    }
    mailimap_capability_data* caps = nullptr;
    int r = mailimap_capability(session, &caps);
    if (caps) mailimap_capability_data_free(caps);
    return r;
}

// libetpan's capability tests read a list that some answers leave absent.
bool CapabilitiesKnown(mailimap* session) {
    return session && session->imap_connection_info && session->imap_connection_info->imap_capability &&
           session->imap_connection_info->imap_capability->cap_list;
}

bool HasCapability(mailimap* session, const char* name) {
    return CapabilitiesKnown(session) && mailimap_has_extension(session, const_cast<char*>(name));
}

bool HasAuthentication(mailimap* session, const char* name) {
    return CapabilitiesKnown(session) && mailimap_has_authentication(session, const_cast<char*>(name));
}

// Mailbox names that fit a quoted string: printable ASCII, as modified UTF-7 names are.
bool QuotableMailbox(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The APPENDUID answer of the last command: the UIDVALIDITY, and the new UIDs in order (a set of
// ranges for several messages).
void AppendUids(mailimap* session, uint32_t& uidValidity, std::vector<uint32_t>& uids) {
    if (!session->imap_response_info || !session->imap_response_info->rsp_extension_list) return;
    for (clistiter* it = clist_begin(session->imap_response_info->rsp_extension_list); it; it = clist_next(it)) {
        auto* data = static_cast<mailimap_extension_data*>(clist_content(it));
        if (data->ext_extension != &mailimap_extension_uidplus || data->ext_type != MAILIMAP_UIDPLUS_RESP_CODE_APND) continue;
        auto* code = static_cast<mailimap_uidplus_resp_code_apnd*>(data->ext_data);
        uidValidity = code->uid_uidvalidity;
        std::vector<uint32_t> given;
        for (clistiter* s = code->uid_set ? clist_begin(code->uid_set->set_list) : nullptr; s; s = clist_next(s)) {
            auto* item = static_cast<mailimap_set_item*>(clist_content(s));
            for (uint64_t uid = item->set_first; uid <= item->set_last && given.size() < uids.size(); ++uid)
                given.push_back(uint32_t(uid));
        }
        if (given.size() == uids.size()) uids = given;  // else the answer is not ours to trust
        return;
    }
}

// What follows the mailbox for one message of an APPEND: flags, date and the non-synchronising
// literal's size.
std::string AppendArguments(const AppendRequest& request) {
    std::string flags;
    for (const std::string& flag : request.flags)
        if (mailimap_flag* known = NewFlag(flag)) {  // system flags only: nothing else reaches the command line
            mailimap_flag_free(known);
            flags += (flags.empty() ? "" : " ") + flag;
        }
    std::string arguments = " (" + flags + ")";
    if (request.internalDate > 0) {
        time_t t = time_t(request.internalDate);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char date[40];
        std::snprintf(date, sizeof date, " \"%02d-%s-%04d %02d:%02d:%02d +0000\"", tm.tm_mday, kMonths[tm.tm_mon],
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        arguments += date;
    }
    return arguments + " {" + std::to_string(request.bytes.size()) + "+}\r\n";
}

// APPEND with non-synchronising literals (LITERAL+): one round trip instead of two, since each
// message follows without waiting for the server's go-ahead; several messages of one mailbox go
// in one command (MULTIAPPEND), which stores all or none. Answers as libetpan's own commands do.
int AppendLiteralPlus(mailimap* session, const std::vector<const AppendRequest*>& requests, uint32_t& uidValidity,
                      std::vector<uint32_t>& uids) {
    mailstream* stream = session->imap_stream;
    std::string line = "APPEND \"";
    for (char c : requests.front()->mailbox) {
        if (c == '"' || c == '\\') line += '\\';
        line += c;
    }
    line += "\"";
    int r = mailimap_send_current_tag(session);
    if (r != MAILIMAP_NO_ERROR) return r;
    for (const AppendRequest* request : requests) {
        line += AppendArguments(*request);
        if (mailstream_write(stream, line.data(), line.size()) != ssize_t(line.size())) return MAILIMAP_ERROR_STREAM;
        if (mailstream_write(stream, request->bytes.data(), request->bytes.size()) != ssize_t(request->bytes.size()))
            return MAILIMAP_ERROR_STREAM;
        line.clear();
    }
    if (mailstream_write(stream, "\r\n", 2) != 2 || mailstream_flush(stream) == -1) return MAILIMAP_ERROR_STREAM;
    if (!mailimap_read_line(session)) return MAILIMAP_ERROR_STREAM;
    mailimap_response* response = nullptr;
    r = mailimap_parse_response(session, &response);
    if (r != MAILIMAP_NO_ERROR) return r;
    int state = -1;
    if (response->rsp_resp_done && response->rsp_resp_done->rsp_type == MAILIMAP_RESP_DONE_TYPE_TAGGED)
        state = response->rsp_resp_done->rsp_data.rsp_tagged->rsp_cond_state->rsp_type;
    mailimap_response_free(response);
    if (state < 0) return MAILIMAP_ERROR_STREAM;  // BYE: the server is going away
    if (state != MAILIMAP_RESP_COND_STATE_OK) return MAILIMAP_ERROR_APPEND;
    AppendUids(session, uidValidity, uids);
    return MAILIMAP_NO_ERROR;
}

struct SetGuard {
    mailimap_set* set;
    ~SetGuard() { mailimap_set_free(set); }
};
}  // namespace

ImapConnection::ImapConnection(ConnectionSettings settings, SecretSource secret, StreamOpener opener)
    : settings_(std::move(settings)),
      source_(std::move(secret)),
      opener_(std::move(opener)),
      server_(settings_.endpoint.host + ":" + std::to_string(settings_.endpoint.port)) {}

ImapConnection::~ImapConnection() {
    if (session_ && session_->imap_stream && authenticated_) {
        SetStreamTimeout(session_->imap_stream, kLogoutTimeoutMs);
        mailimap_logout(session_);
    }
    Disconnect();
}

void ImapConnection::Disconnect() {
    if (session_) mailimap_free(session_);
    session_ = nullptr;
    authenticated_ = false;
    selected_.clear();
}

std::shared_ptr<ConnectionPool> ImapConnection::Pool() {
    if (pool_) return pool_;
    Connect(true);
    auto secret = std::make_shared<const Secret>(secret_ ? *secret_ : Secret());
    ConnectionSettings settings = settings_;
    StreamOpener opener = opener_;
    auto factory = [settings, opener, secret] {
        return std::make_unique<ImapConnection>(settings, [secret] { return *secret; }, opener);
    };
    // A free connection is waited for as long as a call and its reconnect may take.
    pool_ = std::make_shared<ConnectionPool>(factory, server_, kPoolSize, 2 * settings_.endpoint.timeoutMs);
    return pool_;
}

std::string ImapConnection::ServerText() const {
    std::string text = session_ && session_->imap_response ? session_->imap_response : "";
    std::string clean;
    for (char c : text.substr(0, kMaxServerText)) clean += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    return clean;
}

std::string ImapConnection::ResponseCode() const {
    if (!session_ || !session_->imap_response_info) return "";
    if (session_->imap_response_info->rsp_trycreate) return "TRYCREATE";
    const char* atom = session_->imap_response_info->rsp_atom;
    return atom ? Upper(atom) : "";
}

void ImapConnection::NetworkFailed(const std::string& what, const std::string& why) {
    Disconnect();
    throw MapiError(MAPI_E_NETWORK_ERROR, CodeText(MAPI_E_NETWORK_ERROR) + ": " + what + " on the server " + server_ +
                                              " failed: " + why);
}

void ImapConnection::Refused(const std::string& what, const std::string& mailbox, int code) {
    std::string atom = ResponseCode();
    int32_t hr = MAPI_E_CALL_FAILED;
    if (atom == "OVERQUOTA") hr = MAPI_E_STORE_FULL;
    else if (atom == "NONEXISTENT" || atom == "TRYCREATE") hr = MAPI_E_NOT_FOUND;
    else if (atom == "NOPERM") hr = MAPI_E_NO_ACCESS;
    else if (atom == "TOOBIG" || atom == "LIMIT") hr = MAPI_E_TOO_BIG;
    else if (code == MAILIMAP_ERROR_CREATE) hr = MAPI_E_NO_ACCESS;
    else if (code == MAILIMAP_ERROR_SELECT || code == MAILIMAP_ERROR_EXAMINE || code == MAILIMAP_ERROR_STATUS)
        hr = MAPI_E_NOT_FOUND;
    std::string text = ServerText();
    throw MapiError(hr, CodeText(hr) + ": " + what + (mailbox.empty() ? "" : " " + Quoted(mailbox)) + " on the server " +
                            server_ + " was refused: " + (atom.empty() ? "" : "[" + atom + "] ") +
                            (text.empty() ? "(no reason given)" : text));
}

void ImapConnection::Greet() { Connect(false); }

void ImapConnection::Logon() { Connect(true); }

void ImapConnection::Connect(bool authenticate) {
    if (session_ && (authenticated_ || !authenticate)) return;
    if (!session_) {
        session_ = mailimap_new(0, nullptr);
        if (!session_) throw MapiError(MAPI_E_NOT_ENOUGH_MEMORY, "MAPI_E_NOT_ENOUGH_MEMORY (0x8007000E): out of memory");
        mailstream* stream = nullptr;
        try {
            stream = opener_ ? opener_(settings_.endpoint, settings_.startTls)
                             : OpenStream(settings_.endpoint, settings_.startTls);
        } catch (const StreamError& e) {
            Disconnect();
            if (e.refused) LogonFailed(e.text);
            NetworkFailed("connecting", e.text);
        }
        int r = mailimap_connect(session_, stream);
        if (r == MAILIMAP_ERROR_STREAM) NetworkFailed("reading the greeting", "the connection closed");
        if (!Ok(r)) {
            std::string text = ServerText();
            Disconnect();
            throw MapiError(MAPI_E_NETWORK_ERROR, CodeText(MAPI_E_NETWORK_ERROR) + ": the server " + server_ +
                                                      " did not greet as an IMAP server: " + text);
        }
        bool preauthenticated = r == MAILIMAP_NO_ERROR_AUTHENTICATED;
        if (ReadCapabilities(session_) != MAILIMAP_NO_ERROR && !session_->imap_stream)
            NetworkFailed("reading the capabilities", "the connection closed");
        if (settings_.startTls) {
            if (!HasCapability(session_, "STARTTLS")) {
                Disconnect();
                LogonFailed("the server " + server_ + " does not offer STARTTLS; no sign-in in plain text");
            }
            r = mailimap_starttls(session_);
            if (r == MAILIMAP_ERROR_STREAM) NetworkFailed("STARTTLS", "the connection closed");
            if (!Ok(r)) {
                // libetpan refuses, as we would, an answer with more bytes behind it.
                bool injected = session_->imap_stream && session_->imap_stream->read_buffer_len > 0;
                std::string text = ServerText();
                Disconnect();
                LogonFailed("the server " + server_ +
                            (injected ? " sent data after its STARTTLS answer, before TLS began; refused"
                                      : " refused STARTTLS: " + text));
            }
            try {
                StartTls(session_->imap_stream, settings_.endpoint);
            } catch (const StreamError& e) {
                Disconnect();
                if (e.refused) LogonFailed(e.text);
                NetworkFailed("starting TLS", e.text);
            }
            preauthenticated = false;
            if (ReadCapabilities(session_) != MAILIMAP_NO_ERROR) NetworkFailed("reading the capabilities", "the connection closed");
        }
        // A stream handed in by tests is theirs to secure; ours must be verified TLS by now.
        if (!opener_ && !IsVerifiedTls(session_->imap_stream)) {
            Disconnect();
            LogonFailed("the connection to " + server_ + " is not protected by verified TLS");
        }
        authenticated_ = preauthenticated;
    }
    if (authenticate && !authenticated_) Authenticate();
    if (authenticate && !namespaces_) ReadNamespaces();
}

void ImapConnection::Authenticate() {
    if (!secret_) secret_ = source_ ? source_() : Secret();
    const std::string& who = settings_.login;
    int r;
    if (settings_.auth == AuthKind::XOAuth2) {
        if (!HasAuthentication(session_, "XOAUTH2")) {
            Disconnect();
            LogonFailed("the server " + server_ + " does not offer XOAUTH2 sign-in");
        }
        r = mailimap_oauth2_authenticate(session_, who.c_str(), secret_->Value().c_str());
    } else {
        if (HasCapability(session_, "LOGINDISABLED")) {
            Disconnect();
            LogonFailed("the server " + server_ + " does not accept a password sign-in (LOGINDISABLED)");
        }
        r = mailimap_login(session_, who.c_str(), secret_->Value().c_str());
    }
    if (r == MAILIMAP_ERROR_STREAM) NetworkFailed("signing in", "the connection closed");
    if (!Ok(r)) {
        std::string atom = ResponseCode();
        std::string text = ServerText();
        Disconnect();
        secret_.reset();  // a refused secret is not offered again
        LogonFailed("the server " + server_ + " refused the sign-in of " + who + ": " +
                    (atom.empty() ? "" : "[" + atom + "] ") + text);
    }
    authenticated_ = true;
    ReadCapabilities(session_);
}

void ImapConnection::ReadNamespaces() {
    Namespaces spaces;
    if (Has("NAMESPACE")) {
        mailimap_namespace_data* data = nullptr;
        int r = mailimap_namespace(session_, &data);
        if (r == MAILIMAP_ERROR_STREAM) NetworkFailed("NAMESPACE", "the connection closed");
        if (Ok(r) && data) {
            ReadNamespaceItem(data->ns_personal, spaces.personal);
            ReadNamespaceItem(data->ns_other, spaces.otherUsers);
            ReadNamespaceItem(data->ns_shared, spaces.shared);
            mailimap_namespace_data_free(data);
        }
    }
    if (spaces.personal.empty()) {
        clist* list = nullptr;
        char delimiter = '/';
        if (mailimap_list(session_, "", "", &list) == MAILIMAP_NO_ERROR && list) {
            if (clist_begin(list))
                delimiter = static_cast<mailimap_mailbox_list*>(clist_content(clist_begin(list)))->mb_delimiter;
            mailimap_list_result_free(list);
        }
        spaces.personal.push_back({"", delimiter});
    }
    namespaces_ = std::move(spaces);
}

bool ImapConnection::Has(const char* capability) {
    return HasCapability(session_, capability);
}

const Namespaces& ImapConnection::GetNamespaces() {
    Connect(true);
    return *namespaces_;
}

template <class Call>
void ImapConnection::Run(const std::string& what, const std::string& mailbox, Call call) {
    for (int attempt = 0;; ++attempt) {
        Connect(true);
        int r = call();
        if (Ok(r)) return;
        if (r == MAILIMAP_ERROR_STREAM || !session_->imap_stream) {
            Disconnect();
            if (attempt == 0) continue;  // one reconnect per call
            NetworkFailed(what + (mailbox.empty() ? "" : " " + Quoted(mailbox)), "the connection was lost");
        }
        if (Broken(r)) {
            Disconnect();
            throw MapiError(MAPI_E_CALL_FAILED, CodeText(MAPI_E_CALL_FAILED) + ": " + what +
                                                    (mailbox.empty() ? "" : " " + Quoted(mailbox)) + " on the server " +
                                                    server_ + " failed: its answer could not be read");
        }
        Refused(what, mailbox, r);
    }
}

std::vector<ListEntry> ImapConnection::List(const std::string& reference, const std::string& pattern) {
    std::vector<ListEntry> entries;
    Run("listing the folders", reference, [&] {
        clist* list = nullptr;
        int r = mailimap_list(session_, reference.c_str(), pattern.c_str(), &list);
        if (list) {
            for (clistiter* it = clist_begin(list); it; it = clist_next(it))
                entries.push_back(ToEntry(static_cast<mailimap_mailbox_list*>(clist_content(it))));
            mailimap_list_result_free(list);
        }
        if (!Ok(r)) entries.clear();
        return r;
    });
    return entries;
}

bool ImapConnection::Create(const std::string& mailbox) {
    bool created = true;
    Run("creating the folder", mailbox, [&] {
        int r = mailimap_create(session_, mailbox.c_str());
        if (r == MAILIMAP_ERROR_CREATE && ResponseCode() == "ALREADYEXISTS") {
            created = false;
            return int(MAILIMAP_NO_ERROR);
        }
        return r;
    });
    return created;
}

void ImapConnection::Subscribe(const std::string& mailbox) {
    Run("subscribing to the folder", mailbox, [&] { return mailimap_subscribe(session_, mailbox.c_str()); });
}

void ImapConnection::Delete(const std::string& mailbox) {
    Run("deleting the folder", mailbox, [&] {
        if (selected_ == mailbox) selected_.clear();
        return mailimap_delete(session_, mailbox.c_str());
    });
}

void ImapConnection::Rename(const std::string& from, const std::string& to) {
    Run("renaming the folder", from, [&] {
        if (selected_ == from) selected_.clear();
        return mailimap_rename(session_, from.c_str(), to.c_str());
    });
}

MailboxStatus ImapConnection::Status(const std::string& mailbox) {
    MailboxStatus status;
    Run("reading the folder", mailbox, [&] {
        mailimap_status_att_list* atts = mailimap_status_att_list_new_empty();
        mailimap_status_att_list_add(atts, MAILIMAP_STATUS_ATT_MESSAGES);
        mailimap_status_att_list_add(atts, MAILIMAP_STATUS_ATT_UIDNEXT);
        mailimap_status_att_list_add(atts, MAILIMAP_STATUS_ATT_UIDVALIDITY);
        mailimap_mailbox_data_status* data = nullptr;
        int r = mailimap_status(session_, mailbox.c_str(), atts, &data);
        mailimap_status_att_list_free(atts);
        if (data) {
            for (clistiter* it = clist_begin(data->st_info_list); it; it = clist_next(it)) {
                auto* info = static_cast<mailimap_status_info*>(clist_content(it));
                if (info->st_att == MAILIMAP_STATUS_ATT_MESSAGES) status.messages = info->st_value;
                if (info->st_att == MAILIMAP_STATUS_ATT_UIDNEXT) status.uidNext = info->st_value;
                if (info->st_att == MAILIMAP_STATUS_ATT_UIDVALIDITY) status.uidValidity = info->st_value;
            }
            mailimap_mailbox_data_status_free(data);
        }
        return r;
    });
    return status;
}

uint32_t ImapConnection::Append(const AppendRequest& request, uint32_t& uidValidity) {
    uint32_t uid = 0;
    Run("storing a message in the folder", request.mailbox, [&] {
        mailimap_flag_list* flags = mailimap_flag_list_new_empty();
        for (const std::string& f : request.flags)
            if (mailimap_flag* flag = NewFlag(f)) mailimap_flag_list_add(flags, flag);
        mailimap_date_time* when = nullptr;
        if (request.internalDate > 0) {
            time_t t = time_t(request.internalDate);
            std::tm tm{};
            gmtime_r(&t, &tm);
            when = mailimap_date_time_new(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
        }
        int r;
        uidValidity = 0;
        uid = 0;
        if (HasCapability(session_, "LITERAL+") && QuotableMailbox(request.mailbox)) {
            std::vector<uint32_t> uids(1, 0);
            r = AppendLiteralPlus(session_, {&request}, uidValidity, uids);
            uid = uids.front();
        } else if (HasCapability(session_, "UIDPLUS")) {
            r = mailimap_uidplus_append(session_, request.mailbox.c_str(), flags, when, request.bytes.data(),
                                        request.bytes.size(), &uidValidity, &uid);
        } else {
            r = mailimap_append(session_, request.mailbox.c_str(), flags, when, request.bytes.data(), request.bytes.size());
        }
        mailimap_flag_list_free(flags);
        if (when) mailimap_date_time_free(when);
        return r;
    });
    return uid;
}

std::vector<uint32_t> ImapConnection::AppendAll(const std::vector<const AppendRequest*>& requests, uint32_t& uidValidity) {
    const std::string& mailbox = requests.front()->mailbox;
    std::vector<uint32_t> uids(requests.size(), 0);
    Run("storing messages in the folder", mailbox, [&] {
        if (!HasCapability(session_, "MULTIAPPEND") || !HasCapability(session_, "LITERAL+") || !QuotableMailbox(mailbox))
            throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): the server " + server_ +
                                                   " does not take several messages in one APPEND");
        uidValidity = 0;
        std::fill(uids.begin(), uids.end(), 0);
        return AppendLiteralPlus(session_, requests, uidValidity, uids);
    });
    return uids;
}

std::vector<FetchedMessage> ImapConnection::FetchHeaders(const std::string& mailbox, const std::vector<std::string>& fields,
                                                        uint32_t& uidValidity, uint32_t firstUid, uint32_t lastUid) {
    std::vector<FetchedMessage> messages;
    Run("reading the messages of the folder", mailbox, [&] {
        messages.clear();
        selected_.clear();
        int r = mailimap_examine(session_, mailbox.c_str());
        if (!Ok(r)) return r;
        selected_ = mailbox;
        selectedReadOnly_ = true;
        uidValidity = session_->imap_selection_info ? session_->imap_selection_info->sel_uidvalidity : 0;
        if (!session_->imap_selection_info || session_->imap_selection_info->sel_exists == 0) return r;
        clist* names = clist_new();
        for (const std::string& field : fields) clist_append(names, strdup(field.c_str()));
        mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
        mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
        mailimap_fetch_type_new_fetch_att_list_add(
            type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new_header_fields(mailimap_header_list_new(names))));
        SetGuard all{mailimap_set_new_interval(firstUid, lastUid)};
        clist* rows = nullptr;
        r = mailimap_uid_fetch(session_, all.set, type, &rows);
        mailimap_fetch_type_free(type);
        if (!rows) return r;
        for (clistiter* it = clist_begin(rows); it; it = clist_next(it)) {
            auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
            FetchedMessage m;
            for (clistiter* a = clist_begin(att->att_list); a; a = clist_next(a)) {
                auto* item = static_cast<mailimap_msg_att_item*>(clist_content(a));
                if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC) continue;
                mailimap_msg_att_static* st = item->att_data.att_static;
                switch (st->att_type) {
                case MAILIMAP_MSG_ATT_UID: m.uid = st->att_data.att_uid; break;
                case MAILIMAP_MSG_ATT_BODY_SECTION:
                    if (st->att_data.att_body_section && st->att_data.att_body_section->sec_body_part)
                        m.headerFields.assign(st->att_data.att_body_section->sec_body_part,
                                              st->att_data.att_body_section->sec_length);
                    break;
                default: break;
                }
            }
            if (m.uid) messages.push_back(std::move(m));
        }
        mailimap_fetch_list_free(rows);
        if (!Ok(r)) messages.clear();
        return r;
    });
    return messages;
}

std::string ImapConnection::FetchMessage(const std::string& mailbox, uint32_t uid) {
    std::string bytes;
    bool found = false;
    Run("reading a message of the folder", mailbox, [&] {
        selected_.clear();
        int r = mailimap_examine(session_, mailbox.c_str());
        if (!Ok(r)) return r;
        selected_ = mailbox;
        selectedReadOnly_ = true;
        mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
        mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
        SetGuard one{mailimap_set_new_single(uid)};
        clist* rows = nullptr;
        r = mailimap_uid_fetch(session_, one.set, type, &rows);
        mailimap_fetch_type_free(type);
        if (rows) {
            for (clistiter* it = clist_begin(rows); it; it = clist_next(it)) {
                auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
                for (clistiter* a = clist_begin(att->att_list); a; a = clist_next(a)) {
                    auto* item = static_cast<mailimap_msg_att_item*>(clist_content(a));
                    if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC) continue;
                    mailimap_msg_att_static* st = item->att_data.att_static;
                    if (st->att_type == MAILIMAP_MSG_ATT_BODY_SECTION && st->att_data.att_body_section) {
                        const char* part = st->att_data.att_body_section->sec_body_part;
                        bytes.assign(part ? part : "", part ? st->att_data.att_body_section->sec_length : 0);
                        found = true;
                    }
                }
            }
            mailimap_fetch_list_free(rows);
        }
        return r;
    });
    if (!found)
        throw MapiError(MAPI_E_NOT_FOUND, CodeText(MAPI_E_NOT_FOUND) + ": the message " + std::to_string(uid) +
                                              " of the folder " + Quoted(mailbox) + " on the server " + server_ +
                                              " is no longer there");
    return bytes;
}

void ImapConnection::DeleteMessage(const std::string& mailbox, uint32_t uid) {
    Run("deleting a message of the folder", mailbox, [&] {
        if (selected_ != mailbox || selectedReadOnly_) {
            selected_.clear();
            int r = mailimap_select(session_, mailbox.c_str());
            if (!Ok(r)) return r;
            selected_ = mailbox;
            selectedReadOnly_ = false;
        }
        SetGuard one{mailimap_set_new_single(uid)};
        mailimap_flag_list* flags = mailimap_flag_list_new_empty();
        mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
        mailimap_store_att_flags* store = mailimap_store_att_flags_new_add_flags_silent(flags);
        int r = mailimap_uid_store(session_, one.set, store);
        mailimap_store_att_flags_free(store);
        if (!Ok(r)) return r;
        return HasCapability(session_, "UIDPLUS") ? mailimap_uid_expunge(session_, one.set) : mailimap_expunge(session_);
    });
}

}  // namespace mapi::imap
