#include "Discovery.h"

#include <arpa/nameser.h>
#include <libetpan/libetpan.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <vector>

#include "ServerUrl.h"
#include "TlsStream.h"

namespace mapi::imap {

namespace {
struct Target {
    int priority = 0;
    std::string host;
    int port = 0;
};

// Records of one kind for `name`; none when the lookup fails.
std::vector<ns_rr> Lookup(res_state state, const std::string& name, int type, std::vector<unsigned char>& answer) {
    answer.assign(NS_PACKETSZ * 4, 0);
    int length = res_nquery(state, name.c_str(), ns_c_in, type, answer.data(), int(answer.size()));
    std::vector<ns_rr> records;
    ns_msg message;
    if (length <= 0 || ns_initparse(answer.data(), length, &message) < 0) return records;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) == 0 && ns_rr_type(record) == type) records.push_back(record);
    }
    return records;
}

std::vector<Target> SrvTargets(res_state state, const std::string& name) {
    std::vector<unsigned char> answer;
    std::vector<Target> targets;
    for (const ns_rr& record : Lookup(state, name, ns_t_srv, answer)) {
        const unsigned char* data = ns_rr_rdata(record);
        if (ns_rr_rdlen(record) < 7) continue;
        Target t;
        t.priority = ns_get16(data);
        t.port = ns_get16(data + 4);
        char host[NS_MAXDNAME];
        if (dn_expand(answer.data(), answer.data() + answer.size(), data + 6, host, sizeof host) < 0) continue;
        t.host = host;
        if (t.host.empty() || t.host == ".") continue;  // "service not offered"
        targets.push_back(t);
    }
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.priority < b.priority; });
    return targets;
}

bool MxUnderOffice365(res_state state, const std::string& domain) {
    std::vector<unsigned char> answer;
    for (const ns_rr& record : Lookup(state, domain, ns_t_mx, answer)) {
        char host[NS_MAXDNAME];
        if (ns_rr_rdlen(record) < 3 ||
            dn_expand(answer.data(), answer.data() + answer.size(), ns_rr_rdata(record) + 2, host, sizeof host) < 0)
            continue;
        std::string name = host;
        for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const std::string suffix = ".mail.protection.outlook.com";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    }
    return false;
}

// Whether host:993 greets as an IMAP server over verified TLS; nothing is sent to it.
bool Greets(const std::string& host, int timeoutMs) {
    try {
        mailstream* stream = OpenStream({host, 993, "", timeoutMs}, false);
        char line[6] = {};
        ssize_t got = 0;
        while (got < 4) {
            ssize_t n = mailstream_read(stream, line + got, size_t(4 - got));
            if (n <= 0) break;
            got += n;
        }
        mailstream_close(stream);
        return got == 4 && std::string(line, 4) == "* OK";
    } catch (const StreamError&) {
        return false;
    }
}
}  // namespace

std::string DiscoverServer(const std::string& address, const std::string& office365Server, int timeoutMs) {
    size_t at = address.rfind('@');
    if (at == std::string::npos || at + 1 >= address.size()) return "";
    std::string domain = address.substr(at + 1);
    struct __res_state state {};
    if (res_ninit(&state) == 0) {
        state.retrans = std::clamp(timeoutMs / 10000, 1, 3);  // seconds one query may wait
        state.retry = 1;
        for (const char* service : {"_imaps._tcp.", "_imap._tcp."}) {
            std::vector<Target> targets = SrvTargets(&state, service + domain);
            if (!targets.empty()) {
                res_nclose(&state);
                ServerUrl url{targets.front().host, targets.front().port, service[5] == '.'};
                return url.Text();
            }
        }
        bool office365 = MxUnderOffice365(&state, domain);
        res_nclose(&state);
        if (office365) return office365Server;
    }
    for (const char* label : {"imap.", "mail."})
        if (Greets(label + domain, timeoutMs)) return ServerUrl{label + domain, 993, false}.Text();
    return "";
}

}  // namespace mapi::imap
