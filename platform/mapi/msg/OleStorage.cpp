#include "OleStorage.h"

#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output.h>

#include <memory>

#include "MsgErrors.h"

namespace mapi {

namespace {
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

std::string Utf8Name(const std::u16string& name) {
    gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(name.data()), glong(name.size()), nullptr,
                                  nullptr, nullptr);
    std::string out = utf8 ? utf8 : "?";
    g_free(utf8);
    return out;
}

// Closing an outfile also closes the output it writes to; that one is then left alone.
void Close(GsfOutput* output) {
    if (!gsf_output_is_closed(output) && !gsf_output_close(output))
        throw MapiError(MAPI_E_CALL_FAILED, "Writing an OLE attachment failed. MAPI_E_CALL_FAILED (0x80004005)");
}

void CopyChildren(cfb::CompoundFile& file, cfb::EntryId storage, GsfOutfile* out, int depth) {
    if (depth > 64) ThrowCorrupt("storages nested too deeply");
    for (cfb::EntryId id : file.At(storage).children) {
        const cfb::Entry& entry = file.At(id);
        GPtr<GsfOutput> child(gsf_outfile_new_child(out, Utf8Name(entry.name).c_str(), entry.isStorage));
        if (!child) throw MapiError(MAPI_E_CALL_FAILED, "Writing an OLE attachment failed. MAPI_E_CALL_FAILED (0x80004005)");
        if (entry.isStorage) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()), entry.clsid.data());
            CopyChildren(file, id, GSF_OUTFILE(child.get()), depth + 1);
        } else {
            Bytes data = file.ReadStream(id);
            if (!data.empty()) gsf_output_write(child.get(), data.size(), data.data());
        }
        Close(child.get());
    }
}
}  // namespace

Bytes StorageAsCompoundFile(cfb::CompoundFile& file, cfb::EntryId storage) {
    GPtr<GsfOutput> memory(gsf_output_memory_new());
    {
        GPtr<GsfOutfile> ole(gsf_outfile_msole_new(memory.get()));
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), file.At(storage).clsid.data());
        CopyChildren(file, storage, ole.get(), 0);
        Close(GSF_OUTPUT(ole.get()));
    }
    Close(memory.get());
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    return Bytes(bytes, bytes + gsf_output_size(memory.get()));
}

}  // namespace mapi
