/* libBrintel.so: tells a 64-bit caller whether the MAPI automation library can be created on this
 * machine, and opens and closes one PST session of its own on a file the caller names.
 *
 * The boundary is plain C:
 * - Texts are UTF-16 (char16_t code units), NUL-terminated. The library copies what it keeps, so
 *   the caller's text may be freed as soon as a call returns.
 * - Booleans are int: non-zero is TRUE.
 * - GetError and GetPSTError hand over the pending error text (see below) into a buffer the caller
 *   owns and return its full length, so a caller can ask for the length first.
 *
 * The library's state (the session and the pending error text) is created when the library is
 * loaded and destroyed, closing the session, when it is unloaded. The exports take no lock: call
 * them from one thread. They never raise a C++ exception.
 */
#ifndef BRINTEL_BRINTEL_H
#define BRINTEL_BRINTEL_H

#ifdef __cplusplus
#include <cstddef>
#else
#include <stddef.h>
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define BRINTEL_API __attribute__((visibility("default")))
#else
#define BRINTEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* TRUE when a "Redemption.RDOSession" object can be created (it is released at once). FALSE
 * otherwise, with the reason and what to do about it as the pending error text. */
BRINTEL_API int Brintel(void);

/* Opens the library's single PST session on `path`: an existing file there is deleted and a new PST
 * file with the display name "Temp PST" is created. TRUE when the PST was opened, and also, at once
 * and without opening anything, whenever a session already exists: after an earlier successful
 * open, and after an open whose session was created but whose PST failed, until ClosePSTSession.
 * FALSE for an empty or null path (the pending text stays empty, so GetError then gives "Success")
 * and when the open fails (the reason is the pending error text). */
BRINTEL_API int OpenPSTSession(const char16_t* path);

/* Closes the session. The pending error text is not touched. */
BRINTEL_API void ClosePSTSession(void);

/* Reads the pending error text, or "Success" when there is none.
 * - `buffer` NULL or `capacity` 0: only asks for the length; nothing is read or cleared.
 * - Otherwise at most `capacity` - 1 code units and a terminating NUL are copied (a surrogate pair
 *   is never split: a cut text ends before it) and the pending text is cleared, also when the
 *   buffer was too small and the text was cut.
 * Returns the length of the whole text in code units, without the terminator; a result of
 * `capacity` or more means the text was cut. */
BRINTEL_API size_t GetError(char16_t* buffer, size_t capacity);

/* The same operation as GetError under a second name. */
BRINTEL_API size_t GetPSTError(char16_t* buffer, size_t capacity);

/* The exports' types, for callers that look them up with dlsym. */
typedef int (*BrintelFunction)(void);
typedef int (*OpenPSTSessionFunction)(const char16_t* path);
typedef void (*ClosePSTSessionFunction)(void);
typedef size_t (*GetErrorFunction)(char16_t* buffer, size_t capacity);

#ifdef __cplusplus
}  /* extern "C" */

#include <dlfcn.h>

#include <string>
#include <vector>

namespace brintel {

/* Reads the whole pending text through GetError or GetPSTError: asks for its length, then reads it
 * (which clears it). */
inline std::u16string ReadErrorText(GetErrorFunction read) {
    std::vector<char16_t> buffer(read(nullptr, 0) + 1);
    const size_t length = read(buffer.data(), buffer.size());
    return std::u16string(buffer.data(), length < buffer.size() ? length : buffer.size() - 1);
}

/* The library loaded at run time, as a 64-bit caller uses it, with the exports in C++ types.
 * Unloading (destruction) closes the library's session. */
class Library {
public:
    explicit Library(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            const char* reason = dlerror();
            loadError_ = reason ? reason : "cannot load the library";
            return;
        }
        brintel_ = Find<BrintelFunction>("Brintel");
        open_ = Find<OpenPSTSessionFunction>("OpenPSTSession");
        close_ = Find<ClosePSTSessionFunction>("ClosePSTSession");
        getError_ = Find<GetErrorFunction>("GetError");
        getPstError_ = Find<GetErrorFunction>("GetPSTError");
    }
    ~Library() {
        if (handle_) dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    /* Loaded with all five exports; otherwise LoadError says why not. */
    bool IsLoaded() const { return brintel_ && open_ && close_ && getError_ && getPstError_; }
    const std::string& LoadError() const { return loadError_; }

    bool Brintel() const { return brintel_() != 0; }
    bool OpenPSTSession(const std::u16string& path) const { return open_(path.c_str()) != 0; }
    void ClosePSTSession() const { close_(); }
    std::u16string GetError() const { return ReadErrorText(getError_); }
    std::u16string GetPSTError() const { return ReadErrorText(getPstError_); }

    /* The raw exports, for callers that manage their own buffers. */
    GetErrorFunction RawGetError() const { return getError_; }
    OpenPSTSessionFunction RawOpenPSTSession() const { return open_; }

private:
    template <typename Function>
    Function Find(const char* name) {
        Function function = reinterpret_cast<Function>(dlsym(handle_, name));
        if (!function && loadError_.empty()) loadError_ = std::string("missing export ") + name;
        return function;
    }

    void* handle_;
    std::string loadError_;
    BrintelFunction brintel_ = nullptr;
    OpenPSTSessionFunction open_ = nullptr;
    ClosePSTSessionFunction close_ = nullptr;
    GetErrorFunction getError_ = nullptr;
    GetErrorFunction getPstError_ = nullptr;
};

}  // namespace brintel
#endif /* __cplusplus */

#endif /* BRINTEL_BRINTEL_H */
